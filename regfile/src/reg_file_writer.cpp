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
// Tested after a byte and its comma are added, so a line may pass it slightly: a continuation line
// holds 25 bytes, 2 + 25 * 3 = 77 characters, and the backslash makes 78.
constexpr size_t kWrapColumn = 76;

// The counterpart of readQuoted in the reader, which accepts just these two escapes.
std::u16string quoted(std::u16string_view text) {
  std::u16string result = u"\"";
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') result += u'\\';
    result += c;
  }
  result += u'"';
  return result;
}

std::u16string ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// The line comes in holding the name and '=', which count towards the wrap column; after a very
// long name the first break follows the first byte.
void writeHex(std::u16string line, const ValueEntry& value, std::u16string& out) {
  if (value.type == platform::REG_BINARY) {
    line += u"hex:";
  } else {
    char type[16];
    // The longest result, hex(ffffffff):, takes 14 characters and a terminator, so it fits.
    std::snprintf(type, sizeof type, "hex(%x):", value.type);
    line += ascii(type);
  }
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  for (size_t i = 0; i < value.data.size(); ++i) {
    line += kDigits[value.data[i] >> 4];
    line += kDigits[value.data[i] & 0xF];
    // The last byte gets neither comma nor backslash, because the reader would take either as a
    // sign that more follows.
    if (i + 1 == value.data.size()) break;
    line += u',';
    if (line.size() >= kWrapColumn) {
      out += line + u"\\";
      out += kNewline;
      line = u"  ";
    }
  }
  out += line;
}

}  // namespace

std::optional<std::string> unwritableNameReason(std::u16string_view name, Encoding encoding) {
  if (name.find_first_of(u"\r\n") != std::u16string_view::npos)
    return "a name with a line break cannot be written to a .reg file";
  if (encoding == Encoding::Utf8 && hasUnpairedSurrogate(name))
    return "a name with an unpaired surrogate cannot be written to a .reg file in UTF-8";
  return std::nullopt;
}

std::string printableName(std::u16string_view name) {
  std::u16string shown;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    // A proper surrogate pair is copied whole, so a surrogate that reaches the escaping branch
    // below is unpaired.
    const bool pairStart = c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
                           name[i + 1] <= 0xDFFF;
    if (pairStart) {
      shown += name.substr(i, 2);
      ++i;
    } else if (c == u'\n') {
      shown += u"\\n";
    } else if (c == u'\r') {
      shown += u"\\r";
    } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      shown += ascii(escaped);
    } else {
      shown += c;
    }
  }
  return platform::utf16ToUtf8(shown);
}

// Calls the output before construction is finished, so whatever the output writes to must be ready
// by then.
RegFileWriter::RegFileWriter(Encoding encoding, Output output, SkipReport skipped)
    : encoding_(encoding), output_(std::move(output)), skipped_(std::move(skipped)) {
  std::u16string header = u"Windows Registry Editor Version 5.00";
  header += kNewline;
  if (encoding_ == Encoding::Utf16le) output_(std::string_view("\xFF\xFE", 2));
  emit(header);
}

// Empties the caller's buffer once its bytes are handed on. UTF-16 units go out low byte first,
// matching the FF FE mark.
void RegFileWriter::emit(std::u16string& text) {
  if (encoding_ == Encoding::Utf8) {
    output_(platform::utf16ToUtf8(text));
  } else {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    output_(bytes);
  }
  text.clear();
}

bool RegFileWriter::belowSkippedKey(const KeyPath& key) const {
  if (!skippedKey_ || key.root != skippedKey_->root) return false;
  const std::u16string& top = skippedKey_->subkey;
  // The backslash test keeps siblings apart: with "A" left out, "A\B" is below it but "AB" is not.
  // The size test comes first so that the index is in range.
  return key.subkey.size() > top.size() && key.subkey.starts_with(top) && key.subkey[top.size()] == u'\\';
}

void RegFileWriter::write(const KeySection& section) {
  // Sections come before those of the keys below them, so the first one
  // whose path cannot be written is the key with the unwritable name.
  if (belowSkippedKey(section.key)) return;
  const std::u16string path = formatKeyPath(section.key);
  if (std::optional<std::string> why = unwritableNameReason(path, encoding_)) {
    // Only the latest left-out key is remembered, which is enough while the keys below it directly
    // follow it.
    skippedKey_ = section.key;
    skipped_("left out " + printableName(path) + " and every key below it: " + *why);
    return;
  }
  // The leading line break makes the blank line before the section. The section is built whole and
  // goes out in one call.
  std::u16string text(kNewline);
  text += section.remove ? u"[-" : u"[";
  text += path;
  text += u']';
  text += kNewline;
  if (!section.remove)
    for (const ValueEntry& value : section.values) writeValue(section.key, value, text);
  emit(text);
}

void RegFileWriter::finish() {
  std::u16string end(kNewline);
  emit(end);
}

void RegFileWriter::writeValue(const KeyPath& key, const ValueEntry& value, std::u16string& text) {
  // Returns before anything is added to the text, so the section's other values are written as
  // usual.
  if (std::optional<std::string> why = unwritableNameReason(value.name, encoding_)) {
    skipped_("left out the value \"" + printableName(value.name) + "\" of " + printableName(formatKeyPath(key)) +
             ": " + *why);
    return;
  }
  std::u16string line = value.name.empty() ? u"@=" : quoted(value.name) + u"=";
  if (value.remove) {
    text += line + u"-";
  } else if (std::u16string plain; value.type == platform::REG_SZ && asPlainString(value.data, &plain)) {
    text += line + quoted(plain);
  } else if (value.type == platform::REG_DWORD && value.data.size() == 4) {
    char digits[16];
    // Puts the little-endian bytes together, undoing the reader's split: 02 01 00 00 is written as
    // dword:00000102.
    uint32_t number = static_cast<uint32_t>(value.data[0]) | static_cast<uint32_t>(value.data[1]) << 8 |
                      static_cast<uint32_t>(value.data[2]) << 16 | static_cast<uint32_t>(value.data[3]) << 24;
    std::snprintf(digits, sizeof digits, "dword:%08x", number);
    text += line + ascii(digits);
  } else {
    // Also takes a REG_SZ that is not a plain string and a REG_DWORD that is not 4 bytes long, so
    // their exact bytes are kept.
    writeHex(line, value, text);
  }
  text += kNewline;
}

// The string a REG_SZ's data holds, when "text" form gives back exactly
// the same bytes: whole UTF-16 units, one terminator at the very end, no
// line breaks (and, in UTF-8, nothing that UTF-8 cannot carry).
bool RegFileWriter::asPlainString(const std::vector<uint8_t>& data, std::u16string* text) const {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  text->clear();
  // Stops before the last two bytes, which the next line checks as the terminator: 41 00 00 00
  // gives "A".
  for (size_t i = 0; i + 2 < data.size(); i += 2) text->push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  if (data[data.size() - 2] != 0 || data.back() != 0) return false;
  // The length is given because the set starts with a NUL, which would otherwise end it at once.
  // An earlier NUL in the data therefore forces the hex form.
  if (text->find_first_of(std::u16string_view(u"\0\r\n", 3)) != std::u16string::npos) return false;
  return encoding_ == Encoding::Utf16le || !hasUnpairedSurrogate(*text);
}

std::string writeRegFile(const RegFile& file, Encoding encoding) {
  std::string bytes;
  // The constructor already appends the header, so bytes has to be declared first. The skip report
  // throws, which turns the writer's leaving out into a stop at the first bad name.
  RegFileWriter writer(
      encoding, [&](std::string_view more) { bytes += more; },
      [](const std::string& message) { throw UnwritableName(message); });
  for (const KeySection& section : file.sections) writer.write(section);
  writer.finish();
  return bytes;
}

}  // namespace kvx::regfile
