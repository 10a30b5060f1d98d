/*
 * Converts GUIDs between their braced text form and their fields. Both parse overloads share one
 * template, which checks length, braces and dashes before any digit is read at a fixed offset. A
 * wrong character anywhere gives nullopt, never a half-filled value.
 */
#include "kvx/platform/guid.h"

#include <cstdio>

namespace kvx::platform {

namespace {

int hexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// Reads `digits` hex digits at `at`; false on anything else.
template <typename Char>
bool readHex(std::basic_string_view<Char> text, size_t at, int digits, uint64_t* value) {
  *value = 0;
  // Nothing here checks bounds; the caller must already know that at + digits lies within the
  // text.
  for (int i = 0; i < digits; ++i) {
    int digit = hexDigit(static_cast<char32_t>(text[at + static_cast<size_t>(i)]));
    if (digit < 0) return false;
    *value = (*value << 4) | static_cast<uint64_t>(digit);
  }
  return true;
}

template <typename Char>
std::optional<Guid> parseBraced(std::basic_string_view<Char> text) {
  // The length is tested first because front() and back() need a non-empty text and the offsets
  // below need the full length.
  if (text.size() != kGuidStringLength || text.front() != '{' || text.back() != '}') return std::nullopt;
  for (size_t dash : {9u, 14u, 19u, 24u})
    if (text[dash] != '-') return std::nullopt;
  Guid guid;
  uint64_t value = 0;
  if (!readHex(text, 1, 8, &value)) return std::nullopt;
  guid.Data1 = static_cast<uint32_t>(value);
  if (!readHex(text, 10, 4, &value)) return std::nullopt;
  guid.Data2 = static_cast<uint16_t>(value);
  if (!readHex(text, 15, 4, &value)) return std::nullopt;
  guid.Data3 = static_cast<uint16_t>(value);
  // Where each byte's digit pair starts: the step from 22 to 25 skips the dash at 24.
  constexpr size_t kByteOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!readHex(text, kByteOffsets[i], 2, &value)) return std::nullopt;
    guid.Data4[i] = static_cast<uint8_t>(value);
  }
  return guid;
}

}  // namespace

std::optional<Guid> Guid::parse(std::u16string_view text) { return parseBraced(text); }
std::optional<Guid> Guid::parse(std::string_view text) { return parseBraced(text); }

std::string Guid::toUtf8String() const {
  char text[kGuidStringLength + 1];
  // Upper-case digits, zero-padded so that every field keeps its width; parse() accepts this text.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Data1, Data2, Data3,
                Data4[0], Data4[1], Data4[2], Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
  return text;
}

std::u16string Guid::toString() const {
  std::string narrow = toUtf8String();
  // Copying unit by unit is a correct widening because the text is pure ASCII.
  return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace kvx::platform
