/*
 * Converts text between UTF-16, UTF-8 and single-byte code pages. The two UTF functions stand
 * alone and put U+FFFD in place of malformed input instead of failing. Code pages are looked up
 * with CodePage::find, which builds a page on first request, from iconv or else from a built-in
 * table, and keeps it in a map guarded by a mutex. A page then decodes through a 256-entry array
 * and encodes through the reverse map made from it.
 */
#include "kvx/platform/text.h"

#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>
#include <string>

#include "code_page_tables.h"

namespace kvx::platform {

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate counts only with a low one right after it. D83D DE00 becomes 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, and the extra increment skips the second half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner has no valid UTF-8 form, so it becomes the replacement
      // character.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC takes this branch and gives E2 82 AC: the top 4 bits, then 6, then 6.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  auto continuation = [&](size_t at) {
    return at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80;
  };
  while (i < text.size()) {
    uint8_t lead = static_cast<uint8_t>(text[i]);
    uint32_t c;
    size_t length;
    if (lead < 0x80) {
      c = lead, length = 1;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      c = lead & 0x1F, length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      c = lead & 0x0F, length = 3;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      c = lead & 0x07, length = 4;
    } else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    size_t k = 1;
    // After the loop k is the number of bytes that belong together, the lead included; it stays
    // below length when the sequence is cut short.
    for (; k < length && continuation(i + k); ++k) c = (c << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    // Two-byte forms need no check here, since the lead range already rules out overlong ones.
    bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (k < length || overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\uFFFD';
      // Only the bytes used so far are skipped, so the byte that broke the sequence is read again
      // as a lead: E2 82 41 gives U+FFFD and then "A". As k is at least 1, the loop moves on.
      i += k;
      continue;
    }
    i += length;
    if (c >= 0x10000) {
      // The remaining 20 bits are split in two: 0x1F600 leaves 0xF600, which gives D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

CodePage::CodePage(uint32_t number, const std::array<char16_t, 256>& toUnicode)
    : number_(number), toUnicode_(toUnicode) {
  // Where two bytes show the same character the lower byte wins, so a round
  // trip of a defined byte always gives that byte back.
  for (int byte = 255; byte >= 0; --byte) fromUnicode_[toUnicode_[byte]] = static_cast<uint8_t>(byte);
}

// A character the page lacks becomes a question mark, so encoding loses it without reporting an
// error.
uint8_t CodePage::fromUnicode(char16_t character) const {
  auto found = fromUnicode_.find(character);
  return found == fromUnicode_.end() ? static_cast<uint8_t>('?') : found->second;
}

std::u16string CodePage::decode(std::string_view bytes) const {
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = toUnicode_[static_cast<uint8_t>(bytes[i])];
  return out;
}

// Each UTF-16 unit yields one byte, so the result is as long as the input and a surrogate pair
// takes two bytes.
std::string CodePage::encode(std::u16string_view text) const {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(fromUnicode(text[i]));
  return out;
}

namespace {

// Builds the table of a single-byte page by asking iconv for each byte in
// turn. A page with lead bytes (iconv waits for more input) is multi-byte and
// is refused.
std::unique_ptr<CodePage> buildFromIconv(uint32_t number) {
  std::string name = "CP" + std::to_string(number);
  iconv_t converter = iconv_open("UTF-16LE", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  std::array<char16_t, 256> table{};
  int defined = 0;
  for (int byte = 0; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[8];
    char* inPtr = &in;
    size_t inLeft = 1;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    // Returns the converter to its initial state, so nothing left from one byte affects the next.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    if (result == static_cast<size_t>(-1) && errno == EINVAL) {
      // A lead byte waiting for more: a multi-byte page.
      iconv_close(converter);
      return nullptr;
    }
    size_t produced = sizeof out - outLeft;
    // Two bytes of output are a single UTF-16 unit, the only size a table entry can hold.
    if (result != static_cast<size_t>(-1) && inLeft == 0 && produced == 2) {
      // The output is little-endian: AC 20 is put together as 0x20AC.
      table[byte] = static_cast<char16_t>(out[0] | (out[1] << 8));
      ++defined;
    } else {
      // A byte with no usable conversion stands for the character of its own number and is not
      // counted as defined.
      table[byte] = static_cast<char16_t>(byte);
    }
  }
  iconv_close(converter);
  if (defined < 128) return nullptr;
  return std::make_unique<CodePage>(number, table);
}

// A built-in page: ASCII below 0x80, its table above.
std::unique_ptr<CodePage> buildFromTable(uint32_t number) {
  const std::array<char16_t, 128>* highHalf = detail::builtInHighHalf(number);
  if (!highHalf) return nullptr;
  std::array<char16_t, 256> table{};
  for (int byte = 0; byte < 128; ++byte) table[byte] = static_cast<char16_t>(byte);
  for (int byte = 128; byte < 256; ++byte) table[byte] = (*highHalf)[byte - 128];
  return std::make_unique<CodePage>(number, table);
}

std::mutex pagesMutex;

}  // namespace

const CodePage* CodePage::find(uint32_t number) {
  static std::map<uint32_t, std::unique_ptr<CodePage>> pages;
  // The lock is held while the page is built, so two threads asking for the same number cannot
  // both build it.
  std::lock_guard lock(pagesMutex);
  auto found = pages.find(number);
  if (found != pages.end()) return found->second.get();
  // The system's conversion library knows the most pages; the defaults are
  // built in for systems that install it without them.
  auto page = buildFromIconv(number);
  if (!page) page = buildFromTable(number);
  const CodePage* result = page.get();
  // A failed lookup is stored too, as a null pointer, so an unknown number is tried once. Entries
  // are never erased, which keeps the returned pointers valid while the map exists.
  pages.emplace(number, std::move(page));
  return result;
}

}  // namespace kvx::platform
