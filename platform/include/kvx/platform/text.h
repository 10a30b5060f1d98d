// Text: UTF-16 helpers and the device's single-byte code pages.
//
// The runtime's interfaces carry UTF-16 (char16_t, one character per 16-bit
// unit); serial, socket and reader data are bytes of the device's ANSI code
// page. Code pages are single-byte pages known to iconv ("CP<number>"); a
// byte the page leaves undefined maps to the code point of the same value,
// and a character the page cannot show becomes '?'.
//
// The device's ANSI page (default 1252) and OEM page (default 437) are
// registry settings: HKLM\System\CurrentControlSet\Control\Nls\CodePage,
// string values "ACP" and "OEMCP", read once per process.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kvx/platform/export.h"

namespace kvx::platform {

// UTF-16 <-> UTF-8 for the runtime's own use (file names, debug text, the
// tools). Unpaired surrogates become U+FFFD; malformed UTF-8 bytes do too.
KVX_EXPORT std::string utf16ToUtf8(std::u16string_view text);
KVX_EXPORT std::u16string utf8ToUtf16(std::string_view text);

// Length of a zero-terminated UTF-16 string.
inline size_t utf16Length(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

class KVX_EXPORT CodePage {
public:
  // The page with that number, built once per process from the system's
  // conversion library; 1252 and 437 are built in for when it lacks them.
  // Returns nullptr for a number that is not a single-byte page available
  // here.
  static const CodePage* find(uint32_t number);

  // The device's ANSI and OEM pages, from the registry; the default in
  // place of a configured page that is not available.
  static const CodePage& ansi();
  static const CodePage& oem();

  uint32_t number() const { return number_; }
  char16_t toUnicode(uint8_t byte) const { return toUnicode_[byte]; }
  // The byte for a character, or '?' when the page has none.
  uint8_t fromUnicode(char16_t character) const;

  std::u16string decode(std::string_view bytes) const;
  std::string encode(std::u16string_view text) const;

  CodePage(uint32_t number, const std::array<char16_t, 256>& toUnicode);

private:
  uint32_t number_;
  std::array<char16_t, 256> toUnicode_;
  std::unordered_map<char16_t, uint8_t> fromUnicode_;
};

// Names of the registry settings and the defaults.
inline constexpr char16_t kCodePageKey[] = u"System\\CurrentControlSet\\Control\\Nls\\CodePage";
inline constexpr uint32_t kDefaultAnsiCodePage = 1252;
inline constexpr uint32_t kDefaultOemCodePage = 437;

}  // namespace kvx::platform
