// Writing .reg text in the format's usual layout: a blank line before
// each section, hex lists wrapped near 80 columns with a trailing '\' and a
// two-space indent.
#include <cstdio>

#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "kvx/regfile/reg_file.h"
#include "text_lines.h"

namespace kvx::regfile {

namespace {

constexpr std::u16string_view kNewline = u"\r\n";
constexpr size_t kWrapColumn = 76;

class Writer {
public:
  explicit Writer(Encoding encoding) : encoding_(encoding) {}

  std::u16string write(const RegFile& file) {
    out_ += u"Windows Registry Editor Version 5.00";
    out_ += kNewline;
    for (const KeySection& section : file.sections) writeSection(section);
    out_ += kNewline;
    return std::move(out_);
  }

private:
  void checkName(std::u16string_view name) const {
    if (name.find_first_of(u"\r\n") != std::u16string_view::npos)
      throw UnwritableName("a name with a line break cannot be written to a .reg file: " +
                           platform::utf16ToUtf8(name));
    if (encoding_ == Encoding::Utf8 && hasUnpairedSurrogate(name))
      throw UnwritableName("a name with an unpaired surrogate cannot be written as UTF-8: " +
                           platform::utf16ToUtf8(name));
  }

  void writeSection(const KeySection& section) {
    std::u16string path = formatKeyPath(section.key);
    checkName(path);
    out_ += kNewline;
    out_ += section.remove ? u"[-" : u"[";
    out_ += path;
    out_ += u']';
    out_ += kNewline;
    if (section.remove) return;
    for (const ValueEntry& value : section.values) writeValue(value);
  }

  static std::u16string quoted(std::u16string_view text) {
    std::u16string result = u"\"";
    for (char16_t c : text) {
      if (c == u'\\' || c == u'"') result += u'\\';
      result += c;
    }
    result += u'"';
    return result;
  }

  void writeValue(const ValueEntry& value) {
    checkName(value.name);
    std::u16string line = value.name.empty() ? u"@=" : quoted(value.name) + u"=";
    if (value.remove) {
      out_ += line + u"-";
    } else if (std::u16string text; value.type == platform::REG_SZ && asPlainString(value.data, &text)) {
      out_ += line + quoted(text);
    } else if (value.type == platform::REG_DWORD && value.data.size() == 4) {
      char digits[16];
      uint32_t number = static_cast<uint32_t>(value.data[0]) | static_cast<uint32_t>(value.data[1]) << 8 |
                        static_cast<uint32_t>(value.data[2]) << 16 | static_cast<uint32_t>(value.data[3]) << 24;
      std::snprintf(digits, sizeof digits, "dword:%08x", number);
      out_ += line + std::u16string(digits, digits + std::char_traits<char>::length(digits));
    } else {
      writeHex(line, value);
    }
    out_ += kNewline;
  }

  // The string a REG_SZ's data holds, when "text" form gives back exactly
  // the same bytes: whole UTF-16 units, one terminator at the very end, no
  // line breaks (and, in UTF-8, nothing that UTF-8 cannot carry).
  bool asPlainString(const std::vector<uint8_t>& data, std::u16string* text) const {
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    text->clear();
    for (size_t i = 0; i + 2 < data.size(); i += 2) text->push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    if (data[data.size() - 2] != 0 || data.back() != 0) return false;
    if (text->find_first_of(std::u16string_view(u"\0\r\n", 3)) != std::u16string::npos) return false;
    return encoding_ == Encoding::Utf16le || !hasUnpairedSurrogate(*text);
  }

  void writeHex(std::u16string line, const ValueEntry& value) {
    if (value.type == platform::REG_BINARY) {
      line += u"hex:";
    } else {
      char type[16];
      std::snprintf(type, sizeof type, "hex(%x):", value.type);
      line += std::u16string(type, type + std::char_traits<char>::length(type));
    }
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    for (size_t i = 0; i < value.data.size(); ++i) {
      line += kDigits[value.data[i] >> 4];
      line += kDigits[value.data[i] & 0xF];
      if (i + 1 == value.data.size()) break;
      line += u',';
      if (line.size() >= kWrapColumn) {
        out_ += line + u"\\";
        out_ += kNewline;
        line = u"  ";
      }
    }
    out_ += line;
  }

  Encoding encoding_;
  std::u16string out_;
};

}  // namespace

std::string writeRegFile(const RegFile& file, Encoding encoding) {
  std::u16string text = Writer(encoding).write(file);
  if (encoding == Encoding::Utf8) return platform::utf16ToUtf8(text);
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

}  // namespace kvx::regfile
