// Small text steps shared by the .reg reader and writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvx::regfile {

inline bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

inline std::u16string_view trimLeft(std::u16string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  return text;
}
inline std::u16string_view trimRight(std::u16string_view text) {
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}
inline std::u16string_view trim(std::u16string_view text) { return trimRight(trimLeft(text)); }

// ASCII-only case-insensitive prefix test, for keywords and root names.
inline bool startsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = text[i], b = prefix[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}
inline bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

// True when the text has a surrogate without its partner.
inline bool hasUnpairedSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace kvx::regfile
