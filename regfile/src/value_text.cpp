/*
 * Turns value text into the raw bytes a registry value holds, and such bytes back into text for
 * display. valueDataFromArguments builds text, text lists and binary data from string items, while
 * dwordData and qwordData start from numbers the caller has already parsed. describeValueData goes
 * the other way and falls back to plain hex digits when no other form fits. Bad input is thrown as
 * BadValueData. Nothing is kept between calls, so their order does not matter.
 */
#include "kvx/regfile/value_text.h"

#include <cstdio>

#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"

namespace kvx::regfile {

using namespace platform;

namespace {

struct TypeName {
  std::string_view name;
  uint32_t type;
};

// REG_NONE is not listed, so parseTypeName returns nullopt for it, while typeName names it in a
// separate test.
constexpr TypeName kTypeNames[] = {
    {"REG_SZ", REG_SZ},         {"REG_EXPAND_SZ", REG_EXPAND_SZ}, {"REG_BINARY", REG_BINARY},
    {"REG_DWORD", REG_DWORD},   {"REG_MULTI_SZ", REG_MULTI_SZ},   {"REG_QWORD", REG_QWORD},
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Writes the low byte first, then a two-byte terminator: "A" becomes 41 00 00 00.
void appendUtf16(std::vector<uint8_t>& bytes, std::u16string_view text) {
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `pending` holds the first digit of a pair, or -1 between pairs. Separators are optional but may
// not split a pair, and a pair may not span two items: "01fe" and "01,fe" both give 01 FE, while
// "0,1" throws.
std::vector<uint8_t> parseBinary(const std::vector<std::string>& items) {
  std::vector<uint8_t> bytes;
  for (const std::string& item : items) {
    int pending = -1;
    for (char c : item) {
      if (c == ',' || c == ':' || c == ' ') {
        if (pending >= 0) throw BadValueData("REG_BINARY needs pairs of hex digits: " + item);
        continue;
      }
      int digit = hexDigit(c);
      if (digit < 0) throw BadValueData("not a hex digit in REG_BINARY data: " + item);
      if (pending < 0) {
        pending = digit;
      } else {
        bytes.push_back(static_cast<uint8_t>(pending << 4 | digit));
        pending = -1;
      }
    }
    if (pending >= 0) throw BadValueData("REG_BINARY needs pairs of hex digits: " + item);
  }
  return bytes;
}

// The UTF-16 units of the data, the last unit dropped when it is odd.
std::u16string unitsOf(const std::vector<uint8_t>& data) {
  std::u16string units;
  for (size_t i = 0; i + 1 < data.size(); i += 2) units.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  return units;
}

}  // namespace

std::optional<uint32_t> parseTypeName(std::string_view name) {
  for (const TypeName& candidate : kTypeNames)
    if (equalsIgnoringCase(name, candidate.name)) return candidate.type;
  return std::nullopt;
}

std::string typeName(uint32_t type) {
  for (const TypeName& candidate : kTypeNames)
    if (candidate.type == type) return std::string(candidate.name);
  if (type == REG_NONE) return "REG_NONE";
  // The longest result is 0x and eight digits, 11 bytes with the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", type);
  return text;
}

std::vector<uint8_t> valueDataFromArguments(uint32_t type, const std::vector<std::string>& items) {
  std::vector<uint8_t> bytes;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      if (items.size() > 1) throw BadValueData(typeName(type) + " takes one text (quote it when it has spaces)");
      appendUtf16(bytes, utf8ToUtf16(items.empty() ? "" : items.front()));
      return bytes;
    case REG_DWORD: throw BadValueData("REG_DWORD data is a number: its bytes come from dwordData()");
    case REG_QWORD: throw BadValueData("REG_QWORD data is a number: its bytes come from qwordData()");
    case REG_BINARY: return parseBinary(items);
    case REG_MULTI_SZ:
      for (const std::string& item : items) {
        std::string_view rest = item;
        // Splits at the two characters backslash and zero, so the item a\0b adds two terminated
        // strings, just as the separate items a and b would. After the last separator, substr
        // takes all that is left.
        while (true) {
          size_t separator = rest.find("\\0");
          appendUtf16(bytes, utf8ToUtf16(rest.substr(0, separator)));
          if (separator == std::string_view::npos) break;
          rest.remove_prefix(separator + 2);
        }
      }
      // One more zero unit, after the last string's own terminator, ends the list.
      bytes.insert(bytes.end(), {0, 0});
      return bytes;
    default: throw BadValueData("unsupported type " + typeName(type));
  }
}

std::vector<uint8_t> dwordData(uint32_t value) {
  std::vector<uint8_t> bytes;
  // Low byte first: 0x190 gives 90 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  return bytes;
}

std::vector<uint8_t> qwordData(uint64_t value) {
  std::vector<uint8_t> bytes;
  for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  return bytes;
}

std::string describeValueData(uint32_t type, const std::vector<uint8_t>& data) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::u16string units = unitsOf(data);
    return utf16ToUtf8(std::u16string_view(units).substr(0, units.find(u'\0')));
  }
  if (type == REG_MULTI_SZ) {
    std::u16string units = unitsOf(data);
    std::string text;
    std::u16string_view rest(units);
    bool first = true;
    // An empty string ends the list, so bytes after it are not shown. Data without its final
    // terminators is still read, up to its last whole unit.
    while (!rest.empty() && rest.front() != u'\0') {
      size_t end = rest.find(u'\0');
      if (!first) text += "\\0";
      text += utf16ToUtf8(rest.substr(0, end));
      first = false;
      if (end == std::u16string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return text;
  }
  // The size is checked before the bytes are indexed; a REG_DWORD of another length falls through
  // to the hex digits at the end.
  if (type == REG_DWORD && data.size() == 4) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x",
                  static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                      static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);
    return text;
  }
  if (type == REG_QWORD && data.size() == 8) {
    uint64_t number = 0;
    for (int i = 7; i >= 0; --i) number = number << 8 | data[static_cast<size_t>(i)];
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(number));
    return text;
  }
  std::string text;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // parseBinary accepts such an unseparated run and gives the same bytes back.
  for (uint8_t byte : data) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

}  // namespace kvx::regfile
