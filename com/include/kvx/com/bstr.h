// BSTR: the length-prefixed string of OLE Automation.
//
// A BSTR points at the first character; the 32-bit byte length sits just
// before it and a 16-bit zero just after the last byte, so a BSTR is also a
// terminated UTF-16 string. The length may be odd (SysAllocStringByteLen
// keeps raw bytes) and the text may hold embedded zeros. A null BSTR is the
// empty string everywhere a BSTR is read. Every BSTR is freed with
// SysFreeString, by whoever owns it (the callee for [in], the caller for
// [out] and results).
#pragma once

#include <string>
#include <string_view>

#include "kvx/com/types.h"
#include "kvx/platform/export.h"

namespace kvx::com {

using BSTR = OLECHAR*;

// A copy of the terminated `text` (null gives null).
KVX_EXPORT BSTR SysAllocString(const OLECHAR* text);
// `length` characters from `text`, or that many uninitialised ones when
// `text` is null. Null on exhaustion.
KVX_EXPORT BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// `length` bytes from `bytes` (or uninitialised ones), followed by a zero
// character: the byte-length form used for raw data.
KVX_EXPORT BSTR SysAllocStringByteLen(const char* bytes, UINT length);
// Replace *target with a copy of `text`; FALSE (and *target untouched) on
// exhaustion.
KVX_EXPORT BOOL SysReAllocString(BSTR* target, const OLECHAR* text);
KVX_EXPORT BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
KVX_EXPORT void SysFreeString(BSTR text);
// Characters (byte length / 2) and bytes; 0 for null.
KVX_EXPORT UINT SysStringLen(BSTR text);
KVX_EXPORT UINT SysStringByteLen(BSTR text);

// Conversions for code that holds UTF-8 or std::u16string.
KVX_EXPORT BSTR bstrFromUtf8(std::string_view utf8);
KVX_EXPORT std::string bstrToUtf8(BSTR text);
inline std::u16string_view bstrView(BSTR text) {
  return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

// Bstr owns one BSTR (null when empty-handed).
class KVX_EXPORT Bstr {
public:
  Bstr() noexcept = default;
  explicit Bstr(std::u16string_view text);
  explicit Bstr(const char16_t* text) : Bstr(std::u16string_view(text ? text : u"")) {}
  static Bstr fromUtf8(std::string_view utf8);
  // Adopts `text` (the caller's reference moves here).
  static Bstr attach(BSTR text) noexcept;
  Bstr(const Bstr& other);
  Bstr(Bstr&& other) noexcept;
  Bstr& operator=(const Bstr& other);
  Bstr& operator=(Bstr&& other) noexcept;
  ~Bstr();

  BSTR get() const noexcept { return text_; }
  BSTR detach() noexcept;
  // Frees what is held and gives the address for an [out] BSTR.
  BSTR* put() noexcept;
  // A new BSTR the caller owns (a copy), for handing out through [out].
  BSTR copy() const;

  std::u16string_view view() const { return bstrView(text_); }
  std::string utf8() const { return bstrToUtf8(text_); }
  UINT length() const { return SysStringLen(text_); }
  bool empty() const { return length() == 0; }

private:
  BSTR text_ = nullptr;
};

}  // namespace kvx::com
