/*
 * Allocates, resizes and frees length-prefixed strings with malloc, and wraps them in an owning
 * class. A BSTR points at the text, just past a 32-bit byte count, so it must be stepped back to
 * the start of its block before it is freed. New strings are built by allocateBytes and released
 * through SysFreeString. Bstr holds one such pointer or null, duplicating it on copy and handing
 * it over on move.
 */
#include "kvx/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "kvx/platform/text.h"

namespace kvx::com {

namespace {

// The block holds the 32-bit byte length, the bytes, and a 16-bit zero; it
// is kept in whole characters so the terminator is aligned even for an odd
// byte length.
constexpr size_t kPrefix = sizeof(uint32_t);

BSTR allocateBytes(const void* bytes, UINT byteLength) {
  // Rounds up to an even size: 5 bytes give a body of 6 and a block of 4 + 6 + 2 = 12, whose last
  // 3 bytes are zeroed below.
  const size_t body = (size_t{byteLength} + 1) & ~size_t{1};
  if (byteLength > 0x7FFFFFF0u) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + body + sizeof(OLECHAR)));
  if (!block) return nullptr;
  const uint32_t length = byteLength;
  std::memcpy(block, &length, kPrefix);
  unsigned char* text = block + kPrefix;
  // With null `bytes` the content stays uninitialised for the caller to fill.
  if (bytes) std::memcpy(text, bytes, byteLength);
  // Zero the padding byte (odd lengths) and the terminator.
  std::memset(text + byteLength, 0, body - byteLength + sizeof(OLECHAR));
  return reinterpret_cast<BSTR>(text);
}

unsigned char* blockOf(BSTR text) { return reinterpret_cast<unsigned char*>(text) - kPrefix; }

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(kvx::platform::utf16Length(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Checked before doubling so that the byte count still fits a UINT: the longest length accepted
  // gives 0x7FFFFFE0 bytes.
  if (length > 0x3FFFFFF0u) return nullptr;
  return allocateBytes(text, length * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) { return allocateBytes(bytes, length); }

BOOL SysReAllocString(BSTR* target, const OLECHAR* text) {
  // Null text has length 0, so the target becomes an allocated empty string, not null.
  return SysReAllocStringLen(target, text, text ? static_cast<UINT>(kvx::platform::utf16Length(text)) : 0);
}

BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (!target) return FALSE;
  // `text` may point into *target, so copy before freeing.
  BSTR copy = SysAllocStringLen(text, length);
  // On failure the old string is still in place and still owned by the caller.
  if (!copy) return FALSE;
  SysFreeString(*target);
  *target = copy;
  return TRUE;
}

void SysFreeString(BSTR text) {
  if (text) std::free(blockOf(text));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  uint32_t length;
  std::memcpy(&length, blockOf(text), kPrefix);
  return length;
}

// An odd byte length rounds down: 5 bytes count as 2 characters.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

BSTR bstrFromUtf8(std::string_view utf8) {
  const std::u16string text = kvx::platform::utf8ToUtf16(utf8);
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

std::string bstrToUtf8(BSTR text) { return kvx::platform::utf16ToUtf8(bstrView(text)); }

Bstr::Bstr(std::u16string_view text) : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}

Bstr Bstr::fromUtf8(std::string_view utf8) { return attach(bstrFromUtf8(utf8)); }

Bstr Bstr::attach(BSTR text) noexcept {
  Bstr result;
  result.text_ = text;
  return result;
}

Bstr::Bstr(const Bstr& other) : text_(other.copy()) {}
Bstr::Bstr(Bstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}

Bstr& Bstr::operator=(const Bstr& other) {
  if (this != &other) {
    BSTR copy = other.copy();
    SysFreeString(text_);
    text_ = copy;
  }
  return *this;
}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
  // A self-move must be skipped, since the free would run first and the exchange would then put
  // the freed pointer back.
  if (this != &other) {
    SysFreeString(text_);
    text_ = std::exchange(other.text_, nullptr);
  }
  return *this;
}

Bstr::~Bstr() { SysFreeString(text_); }

BSTR Bstr::detach() noexcept { return std::exchange(text_, nullptr); }

BSTR* Bstr::put() noexcept {
  // Frees and nulls the old text first, so a callee can overwrite the pointer without leaking it.
  SysFreeString(std::exchange(text_, nullptr));
  return &text_;
}

// The byte length is copied as it stands, so byte-length strings stay raw.
BSTR Bstr::copy() const {
  return text_ ? SysAllocStringByteLen(reinterpret_cast<const char*>(text_), SysStringByteLen(text_)) : nullptr;
}

}  // namespace kvx::com
