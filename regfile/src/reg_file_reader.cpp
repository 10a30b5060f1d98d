// Reading .reg text. The reader stops at the first fault and names its line:
// a file is either understood completely or not used at all.
#include <string>

#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "kvx/regfile/reg_file.h"
#include "text_lines.h"

namespace kvx::regfile {

namespace {

constexpr std::u16string_view kHeader4 = u"REGEDIT4";
constexpr std::u16string_view kHeader5 = u"Windows Registry Editor Version 5.00";

// Thrown by the functions below and caught in parseRegFile, which turns it into a ParseError, so
// the reading functions need no error result of their own.
struct Failure {
  int line;
  std::string message;
};

// --- Decoding the bytes -----------------------------------------------------

bool isValidUtf8(std::string_view bytes) {
  // The converters replace every malformed sequence, so only well-formed
  // UTF-8 survives the round trip unchanged.
  return platform::utf16ToUtf8(platform::utf8ToUtf16(bytes)) == bytes;
}

std::u16string decodeUtf16(std::string_view bytes, bool bigEndian) {
  // Checked before halving the size, which would otherwise drop the last byte silently.
  if (bytes.size() % 2 != 0) throw Failure{1, "UTF-16 text with an odd number of bytes"};
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    auto first = static_cast<uint8_t>(bytes[2 * i]), second = static_cast<uint8_t>(bytes[2 * i + 1]);
    text[i] = bigEndian ? static_cast<char16_t>(first << 8 | second) : static_cast<char16_t>(second << 8 | first);
  }
  return text;
}

// The order of the tests matters: byte-order marks first, then UTF-8, and the code page as the
// last resort. Plain ASCII is valid UTF-8 and so does not reach the code page.
std::u16string decode(std::string_view bytes, const platform::CodePage& ansi) {
  if (bytes.starts_with("\xFF\xFE")) return decodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return decodeUtf16(bytes.substr(2), true);
  // The mark must go, because readHeader compares the first line exactly and trims only its right
  // end.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (isValidUtf8(bytes)) return platform::utf8ToUtf16(bytes);
  return ansi.decode(bytes);
}

// The text is a view into the decoded file, which must outlive the lines.
struct Line {
  int number;
  std::u16string_view text;
};

// Breaks at CR LF, a lone CR or a lone LF. Text that ends in a line break yields one more, empty
// line, and empty text yields a single empty line, so the result is never empty.
std::vector<Line> splitLines(std::u16string_view text) {
  std::vector<Line> lines;
  int number = 1;
  while (true) {
    size_t end = text.find_first_of(u"\r\n");
    lines.push_back({number++, text.substr(0, end)});
    if (end == std::u16string_view::npos) break;
    size_t next = end + 1;
    // CR LF has to count as one break, or the line numbers in error messages would run ahead.
    if (text[end] == u'\r' && next < text.size() && text[next] == u'\n') ++next;
    text.remove_prefix(next);
  }
  return lines;
}

// --- Pieces of a line ---------------------------------------------------------

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// 1 to `maxDigits` hex digits making up the whole text.
bool parseHexNumber(std::u16string_view text, size_t maxDigits, uint32_t* value) {
  // The length limit also protects the shift below: with at most 8 digits, as the callers ask for,
  // no bits fall out of the 32-bit result.
  if (text.empty() || text.size() > maxDigits) return false;
  *value = 0;
  for (char16_t c : text) {
    int digit = hexDigit(c);
    if (digit < 0) return false;
    *value = (*value << 4) | static_cast<uint32_t>(digit);
  }
  return true;
}

// A quoted text at the start of `rest`, which is advanced past it.
std::u16string readQuoted(std::u16string_view& rest, int line, const char* what) {
  std::u16string text;
  size_t i = 1;  // past the opening quote
  for (; i < rest.size() && rest[i] != u'"'; ++i) {
    if (rest[i] == u'\\') {
      if (i + 1 >= rest.size() || (rest[i + 1] != u'\\' && rest[i + 1] != u'"'))
        throw Failure{line, std::string("unknown escape in ") + what + " (only \\\\ and \\\" are allowed)"};
      // Steps over the backslash so that the escaped character is appended below and an escaped
      // quote does not end the loop: a\"b reads as a"b.
      ++i;
    }
    text += rest[i];
  }
  if (i >= rest.size()) throw Failure{line, std::string("missing closing quote of ") + what};
  // At this point i is the index of the closing quote, so the caller goes on with whatever follows
  // it.
  rest.remove_prefix(i + 1);
  return text;
}

std::vector<uint8_t> parseBytes(std::u16string_view list, int line) {
  std::vector<uint8_t> bytes;
  // An empty list is a value without data. An empty item in a longer list is a fault, as in 01,,02
  // or after a trailing comma.
  if (trim(list).empty()) return bytes;
  while (true) {
    size_t comma = list.find(u',');
    uint32_t value = 0;
    if (!parseHexNumber(trim(list.substr(0, comma)), 2, &value))
      throw Failure{line, "bad byte in a hex list (expected two hex digits between commas)"};
    bytes.push_back(static_cast<uint8_t>(value));
    if (comma == std::u16string_view::npos) return bytes;
    list.remove_prefix(comma + 1);
  }
}

// Low byte first, with a two-byte terminator added: "A" gives 41 00 00 00. ansiToUtf16 takes that
// terminator off again.
std::vector<uint8_t> utf16Bytes(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2 + 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// --- The parser ---------------------------------------------------------------

class Parser {
public:
  Parser(std::vector<Line> lines, const platform::CodePage& ansi) : lines_(std::move(lines)), ansi_(ansi) {}

  RegFile parse() {
    readHeader();
    RegFile file;
    while (next_ < lines_.size()) {
      // The position moves on before the line is handled, so that appendContinuations finds the
      // following line at next_. The reference stays valid because lines_ does not change while
      // parsing.
      const Line& line = lines_[next_++];
      std::u16string_view text = trim(line.text);
      if (text.empty() || text.front() == u';') continue;
      if (text.front() == u'[') {
        file.sections.push_back(readSection(text, line.number));
      } else if (text.front() == u'"' || text.front() == u'@') {
        if (file.sections.empty()) throw Failure{line.number, "value outside a [key] section"};
        if (file.sections.back().remove) throw Failure{line.number, "value under a key that the file deletes"};
        file.sections.back().values.push_back(readValue(text, line.number));
      } else {
        throw Failure{line.number, "expected a [key] line, a value line or a ';' comment"};
      }
    }
    return file;
  }

private:
  // Blank lines may precede the header, but it must match in case and start at the first column.
  // What it says decides how readData treats hex(N) strings later.
  void readHeader() {
    while (next_ < lines_.size() && trim(lines_[next_].text).empty()) ++next_;
    if (next_ >= lines_.size()) throw Failure{1, "empty file (expected \"Windows Registry Editor Version 5.00\")"};
    const Line& line = lines_[next_++];
    std::u16string_view header = trimRight(line.text);
    if (header == kHeader4) {
      regedit4_ = true;
    } else if (header != kHeader5) {
      throw Failure{line.number, "not a registry file: the first line must be \"REGEDIT4\" or "
                                 "\"Windows Registry Editor Version 5.00\""};
    }
  }

  KeySection readSection(std::u16string_view text, int number) {
    // This also refuses a lone "[", so at least two characters remain and the subtraction below
    // cannot wrap. Only the outer brackets are cut off; a ']' inside a key name stays part of it.
    if (text.back() != u']') throw Failure{number, "a key line must end with ']'"};
    std::u16string_view inner = text.substr(1, text.size() - 2);
    KeySection section;
    section.line = number;
    section.remove = !inner.empty() && inner.front() == u'-';
    if (section.remove) inner.remove_prefix(1);
    std::optional<KeyPath> key = parseKeyPath(inner);
    if (!key)
      throw Failure{number, "bad key: it must start with HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or "
                            "HKEY_CLASSES_ROOT and have key names of 1 to 255 characters"};
    // A key only deleted may have any name the registry holds.
    if (!section.remove)
      if (std::optional<std::string> why = unwritableNameReason(key->subkey, Encoding::Utf8))
        throw Failure{number, "bad key: " + *why + ", so it is not imported"};
    section.key = std::move(*key);
    return section;
  }

  ValueEntry readValue(std::u16string_view text, int number) {
    ValueEntry value;
    value.line = number;
    std::u16string_view rest = text;
    // The caller has checked that the line starts with '@' or a quote. Both @ and "" end up as the
    // empty name.
    if (rest.front() == u'@') {
      rest.remove_prefix(1);
    } else {
      value.name = readQuoted(rest, number, "a value name");
      if (value.name.size() > platform::kMaxValueNameLength)
        throw Failure{number, "value name longer than 16383 characters"};
      if (value.name.find(u'\0') != std::u16string::npos) throw Failure{number, "value name with a NUL character"};
    }
    rest = trimLeft(rest);
    if (rest.empty() || rest.front() != u'=') throw Failure{number, "expected '=' after the value name"};
    // A copy rather than a view, since continuation lines are joined onto it.
    std::u16string data(trimLeft(rest.substr(1)));
    if (data.empty() || data.front() != u'"') appendContinuations(data, number);
    readData(data, number, &value);
    // Has to come after readData, which is what finds out whether this is a deletion; a deletion
    // may name a value that import would not store.
    if (!value.remove)
      if (std::optional<std::string> why = unwritableNameReason(value.name, Encoding::Utf8))
        throw Failure{number, "bad value name: " + *why + ", so it is not imported"};
    return value;
  }

  // A list of bytes may go on over several lines, each but the last ending
  // in '\'.
  void appendContinuations(std::u16string& data, int number) {
    while (true) {
      std::u16string_view trimmed = trimRight(data);
      if (trimmed.empty() || trimmed.back() != u'\\') return;
      // Cuts the backslash and any blanks after it. The view trimmed points into data and must not
      // be used after this.
      data.resize(trimmed.size() - 1);
      if (next_ >= lines_.size()) throw Failure{number, "the value continues past the end of the file"};
      // Taking the line here moves next_ past it, so parse() does not see it as an entry of its
      // own. A blank line ends the continuation, as it brings no new backslash.
      data += trim(lines_[next_++].text);
    }
  }

  void readData(std::u16string_view data, int number, ValueEntry* value) {
    data = trimRight(data);
    if (data == u"-") {
      value->remove = true;
      return;
    }
    if (!data.empty() && data.front() == u'"') {
      std::u16string text = readQuoted(data, number, "a string");
      if (!trim(data).empty()) throw Failure{number, "text after the closing quote of the string"};
      value->type = platform::REG_SZ;
      value->data = utf16Bytes(text);
      return;
    }
    if (startsWithIgnoringCase(data, u"dword:")) {
      uint32_t number32 = 0;
      if (!parseHexNumber(trim(data.substr(6)), 8, &number32))
        throw Failure{number, "bad dword: expected 1 to 8 hex digits"};
      value->type = platform::REG_DWORD;
      // Stored low byte first: dword:00000102 becomes 02 01 00 00.
      for (int shift = 0; shift < 32; shift += 8) value->data.push_back(static_cast<uint8_t>(number32 >> shift));
      return;
    }
    if (startsWithIgnoringCase(data, u"hex:")) {
      value->type = platform::REG_BINARY;
      value->data = parseBytes(data.substr(4), number);
      return;
    }
    if (startsWithIgnoringCase(data, u"hex(")) {
      size_t close = data.find(u')');
      // The tests run left to right, so data[close + 1] is read only when it exists. For
      // hex(7):41,00 the parenthesis is at 5, the type is the one digit at 4, and the bytes start
      // at 7.
      if (close == std::u16string_view::npos || close + 1 >= data.size() || data[close + 1] != u':' ||
          !parseHexNumber(data.substr(4, close - 4), 8, &value->type))
        throw Failure{number, "bad hex(N): the type must be 1 to 8 hex digits followed by \"):\""};
      value->data = parseBytes(data.substr(close + 2), number);
      // Only these two types are converted; bytes of another type, hex(1) included, are kept as
      // written.
      if (regedit4_ && (value->type == platform::REG_EXPAND_SZ || value->type == platform::REG_MULTI_SZ))
        value->data = ansiToUtf16(value->data);
      return;
    }
    throw Failure{number, "unknown value data (expected \"text\", dword:, hex:, hex(N): or -)"};
  }

  // REGEDIT4 files carry expandable and multi-strings as ANSI bytes.
  std::vector<uint8_t> ansiToUtf16(const std::vector<uint8_t>& bytes) const {
    std::u16string text = ansi_.decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::vector<uint8_t> converted = utf16Bytes(text);
    // utf16Bytes adds two bytes even to empty text, so this subtraction cannot wrap.
    converted.resize(converted.size() - 2);  // the terminators were in the bytes already
    return converted;
  }

  std::vector<Line> lines_;
  // Held by reference, so the code page must outlive the parser.
  const platform::CodePage& ansi_;
  // Index of the next unread line, shared by readHeader, parse and appendContinuations; each moves
  // it past what it has consumed.
  size_t next_ = 0;
  bool regedit4_ = false;
};

}  // namespace

std::variant<RegFile, ParseError> parseRegFile(std::string_view bytes, const platform::CodePage& ansi) {
  try {
    // The text needs a variable of its own because the lines are views into it. Decoding sits
    // inside the try block since it can throw Failure too.
    std::u16string text = decode(bytes, ansi);
    return Parser(splitLines(text), ansi).parse();
  } catch (const Failure& failure) {
    return ParseError{failure.line, failure.message};
  }
}

}  // namespace kvx::regfile
