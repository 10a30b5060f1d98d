/*
 * Parses the text of a message file into messages sorted by code and a list of errors by line. The
 * source is cut into lines once, and then one cursor moves forward over them: name lists extend
 * the lookup tables, a MessageId= line opens a pending message, and the fields and text after it
 * fill that message in. A pending message is checked and given its code only when the next
 * MessageId= or the end of input closes it. Problems are collected and parsing goes on, so one run
 * can report several; the caller must look at the errors before using the messages.
 */
#include "message_file.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "kvx/platform/message_text.h"

namespace kvx::platform::msgc {
namespace {

// These limits match the field widths in the message code: severity has 2 bits, facility 12 and id
// 16. Raising one would let a value spill into its neighbour's bits.
constexpr uint32_t kMostSeverity = 3, kMostFacility = 0xFFF, kMostId = 0xFFFF, kMostLanguage = 0xFFFF;

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass through
// unchanged. Keywords and table names are compared in this form.
std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

// Newline is left out because lines are already split at it; readNames tests for it separately.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool isIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

bool isIdentifier(std::string_view text) {
  if (text.empty() || !isIdentifierStart(text[0])) return false;
  return std::all_of(text.begin(), text.end(), isIdentifierChar);
}

// Decimal or 0x hexadecimal, at most 32 bits.
std::optional<uint32_t> number(std::string_view text) {
  unsigned base = 10;
  // A bare "0x" fails the size test, stays decimal and is then refused at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Checking after each digit keeps the value within 32 bits before the next multiplication, so
    // the 64-bit arithmetic cannot wrap however long the text is.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Strict UTF-8 (no overlong forms, no surrogates) to UTF-16.
bool decodeUtf8(std::string_view bytes, std::u16string* out) {
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    uint32_t point;
    size_t extra;
    // The lead byte gives the number of continuation bytes and the first payload bits. 0xC0 and
    // 0xC1 are refused here since they could only start overlong two-byte forms. Example: E2 82 AC
    // starts with 2, becomes 0x82, then 0x20AC.
    if (lead < 0x80) {
      point = lead, extra = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      point = lead & 0x1F, extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      point = lead & 0x0F, extra = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      point = lead & 0x07, extra = 3;
    } else {
      return false;
    }
    // Refuses a sequence cut off by the end of the input before any continuation byte is read. On
    // failure *out may already hold earlier characters, so the caller must discard it.
    if (i + extra >= bytes.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    if ((extra == 2 && point < 0x800) || (extra == 3 && (point < 0x10000 || point > 0x10FFFF)) ||
        (point >= 0xD800 && point <= 0xDFFF))
      return false;
    // Points above 0xFFFF become a surrogate pair: 0x1F600 leaves 0xF600, which gives D83D and
    // DE00.
    if (point >= 0x10000) {
      point -= 0x10000;
      *out += static_cast<char16_t>(0xD800 + (point >> 10));
      *out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    } else {
      *out += static_cast<char16_t>(point);
    }
    i += extra + 1;
  }
  return true;
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// A message between its MessageId line and the next one.
struct Pending {
  unsigned line = 0;
  std::string id;  // as written after MessageId=
  uint32_t severity = 0, facility = 0;
  std::string symbolicName;
  std::set<std::string> languages;
  // Unset means no text was read, which is an error; a set but empty string is a valid text whose
  // first line was the closing dot.
  std::optional<std::u16string> text;
};

// Holds views into the source, which must therefore outlive the Reader. It is good for one read(),
// which moves the result out.
class Reader {
public:
  explicit Reader(std::string_view source) {
    // The <= makes a source that ends in a newline yield one last empty line, which readStatement
    // skips.
    for (size_t start = 0; start <= source.size();) {
      size_t end = source.find('\n', start);
      if (end == std::string_view::npos) end = source.size();
      std::string_view line = source.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.push_back(line);
      start = end + 1;
    }
  }

  MessageFile read() {
    while (next_ < lines_.size()) readStatement();
    // No MessageId= follows the last message, so it has to be closed here.
    finishMessage();
    std::sort(file_.messages.begin(), file_.messages.end(),
              [](const Message& a, const Message& b) { return a.code < b.code; });
    // finishMessage reports against the MessageId= line after later lines have been read, so
    // errors are not collected in line order. The stable sort keeps errors of the same line in the
    // order they were found.
    std::stable_sort(file_.errors.begin(), file_.errors.end(),
                     [](const FileError& a, const FileError& b) { return a.line < b.line; });
    return std::move(file_);
  }

private:
  void error(unsigned line, std::string message) { file_.errors.push_back({line, std::move(message)}); }

  void readStatement() {
    // After the increment next_ is both the index of the following line and the 1-based number of
    // this one.
    const unsigned line = static_cast<unsigned>(++next_);
    const std::string_view text = trim(lines_[line - 1]);
    if (text.empty() || text.front() == ';') return;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      error(line, "expected KEYWORD=VALUE, found '" + std::string(text) + "'");
      return;
    }
    const std::string keyword = lower(trim(text.substr(0, equals)));
    const std::string_view value = trim(text.substr(equals + 1));
    if (keyword == "severitynames") {
      readNames(line, value, "severity", kMostSeverity, severities_);
    } else if (keyword == "facilitynames") {
      readNames(line, value, "facility", kMostFacility, facilities_);
    } else if (keyword == "languagenames") {
      readNames(line, value, "language", kMostLanguage, languages_);
    } else if (keyword == "messageidtypedef") {
      // This value and OutputBase are only checked; neither is stored or changes the result.
      if (!isIdentifier(value)) error(line, "MessageIdTypedef needs a type name");
    } else if (keyword == "outputbase") {
      if (value != "10" && value != "16") error(line, "OutputBase must be 10 or 16");
    } else if (keyword == "messageid") {
      // Must come before the new Pending is built: it copies the closed message's severity and
      // facility into severity_ and facility_, which the new message starts with.
      finishMessage();
      pending_ = Pending{line, std::string(value), severity_, facility_, {}, {}, {}};
    } else if (keyword == "severity" || keyword == "facility" || keyword == "symbolicname" || keyword == "language") {
      readMessageField(line, keyword, value);
    } else {
      error(line, "unknown keyword '" + std::string(trim(text.substr(0, equals))) + "'");
    }
  }

  void readMessageField(unsigned line, const std::string& keyword, std::string_view value) {
    const std::string shown = keyword == "symbolicname" ? "SymbolicName" : std::string(1, keyword[0] - 32) + keyword.substr(1);
    if (!pending_) {
      error(line, shown + "= before any MessageId=");
      // Without this the lines of the stray text would be parsed as statements and cause a run of
      // misleading errors.
      if (keyword == "language") skipText();
      return;
    }
    if (keyword == "language") {
      readText(line, value);
      return;
    }
    if (pending_->text) error(line, shown + "= after the message's text; it belongs before Language=");
    if (keyword == "symbolicname") {
      if (!isIdentifier(value)) error(line, "'" + std::string(value) + "' is not a symbolic name");
      pending_->symbolicName = value;
      return;
    }
    const auto& names = keyword == "severity" ? severities_ : facilities_;
    const auto found = names.find(lower(value));
    if (found == names.end()) {
      error(line, "unknown " + keyword + " '" + std::string(value) + "'");
    } else {
      (keyword == "severity" ? pending_->severity : pending_->facility) = found->second;
    }
  }

  // name=number[:symbol] ..., between parentheses that may span lines.
  void readNames(unsigned line, std::string_view value, const std::string& what, uint32_t most,
                 std::map<std::string, uint32_t>& names) {
    std::string list(value);
    // Joins lines until a closing parenthesis appears, and moves next_ past them so that they are
    // not read again as statements. Errors in the list are all reported on its first line.
    while (list.find(')') == std::string::npos && next_ < lines_.size()) {
      const std::string_view more = lines_[next_++];
      list += ' ';
      list += more;
    }
    const size_t open = list.find('('), close = list.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open ||
        !trim(std::string_view(list).substr(0, open)).empty() || !trim(std::string_view(list).substr(close + 1)).empty()) {
      error(line, "the " + what + " names must be one list in parentheses");
      return;
    }
    std::string_view rest = std::string_view(list).substr(open + 1, close - open - 1);
    const auto skipSpace = [&rest] {
      while (!rest.empty() && (isSpace(rest.front()) || rest.front() == '\n')) rest.remove_prefix(1);
    };
    // Takes the longest run of identifier characters, possibly none. It serves for numbers too,
    // since "0x1F" consists of such characters; an empty result is refused by isIdentifier or
    // number.
    const auto word = [&rest] {
      size_t n = 0;
      while (n < rest.size() && isIdentifierChar(rest[n])) ++n;
      const std::string_view taken = rest.substr(0, n);
      rest.remove_prefix(n);
      return taken;
    };
    for (skipSpace(); !rest.empty(); skipSpace()) {
      const std::string_view name = word();
      skipSpace();
      if (!isIdentifier(name) || rest.empty() || rest.front() != '=') {
        error(line, "expected NAME=NUMBER in the " + what + " names");
        return;
      }
      rest.remove_prefix(1);
      skipSpace();
      const std::string_view digits = word();
      const std::optional<uint32_t> parsed = number(digits);
      if (!parsed || *parsed > most) {
        error(line, "the " + what + " '" + std::string(name) + "' needs a number from 0 to " + std::to_string(most));
        return;
      }
      skipSpace();
      if (!rest.empty() && rest.front() == ':') {
        rest.remove_prefix(1);
        skipSpace();
        if (!isIdentifier(word())) {
          error(line, "expected a symbol after ':' in the " + what + " names");
          return;
        }
      }
      // Adds to the table or replaces an entry of the same name; earlier entries stay. The symbol
      // after ':' is checked but not kept.
      names[lower(name)] = *parsed;
    }
  }

  // The lines after Language= up to the one holding only ".".
  void readText(unsigned line, std::string_view language) {
    // An unknown or repeated language is reported, yet its text is still read, so that the cursor
    // ends up after the closing dot.
    if (!languages_.count(lower(language))) error(line, "unknown language '" + std::string(language) + "'");
    if (!pending_->languages.insert(lower(language)).second) error(line, "a second " + std::string(language) + " text for this message");
    std::u16string text;
    while (next_ < lines_.size()) {
      const unsigned textLine = static_cast<unsigned>(++next_);
      const std::string_view raw = lines_[textLine - 1];
      // The dot must be in the first column, though blanks may follow it; an indented dot is text.
      // Only the first text of a message is kept, while those in further languages are still
      // checked.
      if (trim(raw) == "." && !raw.empty() && raw.front() == '.') {
        if (!pending_->text) pending_->text = std::move(text);
        return;
      }
      std::u16string decoded;
      if (!decodeUtf8(raw, &decoded)) {
        error(textLine, "the text is not valid UTF-8");
        continue;
      }
      checkInserts(textLine, decoded);
      text += decoded;
      text += u"\r\n";
    }
    error(line, "the text has no end: a line holding only '.' must follow it");
    // Setting an empty text keeps finishMessage from also reporting that the message has no text.
    pending_->text = std::u16string();
  }

  void skipText() {
    while (next_ < lines_.size())
      if (const std::string_view raw = lines_[next_++]; trim(raw) == "." && raw.front() == '.') return;
  }

  void checkInserts(unsigned line, std::u16string_view text) {
    // Relies on readTextPiece returning a next beyond at; otherwise the loop would not end.
    for (size_t at = 0; at < text.size();) {
      const TextPiece piece = readTextPiece(text, at);
      if (piece.kind == TextPiece::Kind::Malformed) {
        std::string shown;
        for (char16_t c : piece.literal) shown += c < 0x80 ? static_cast<char>(c) : '?';
        error(line, "malformed insert '" + shown + "'");
      }
      at = piece.next;
    }
  }

  void finishMessage() {
    if (!pending_) return;
    Pending message = std::move(*pending_);
    pending_.reset();
    severity_ = message.severity;
    facility_ = message.facility;
    const bool seen = seenFacility_.count(message.facility) > 0;
    const uint64_t previous = seen ? lastIds_[message.facility] : 0;
    std::optional<uint64_t> id;
    // Numbering runs separately for each facility. After id 7, an empty MessageId= gives 8 and
    // "+5" gives 12; in a facility not used before they give 1 and 5. The sum is 64-bit, so a huge
    // step fails the range check instead of wrapping.
    if (message.id.empty()) {
      id = seen ? previous + 1 : 1;
    } else if (message.id.front() == '+') {
      if (const std::optional<uint32_t> step = number(message.id.substr(1))) id = previous + *step;
    } else {
      id = number(message.id);
    }
    if (!id || *id > kMostId) {
      error(message.line, "MessageId '" + message.id + "' is not a number from 0 to 65535");
      return;
    }
    // Recorded before the remaining checks, so a message refused for a missing text still uses up
    // its number and later automatic ids do not shift.
    lastIds_[message.facility] = static_cast<uint32_t>(*id);
    seenFacility_.insert(message.facility);
    if (!message.text) {
      error(message.line, "the message has no text (Language=...)");
      return;
    }
    // Severity 3, facility 0xFF and id 5 give 0xC0FF0005; bits 28 and 29 stay zero.
    const uint32_t code = message.severity << 30 | message.facility << 16 | static_cast<uint32_t>(*id);
    // emplace leaves an existing entry alone, so the error names the line that defined the code
    // first.
    if (const auto [at, fresh] = codeLines_.emplace(code, message.line); !fresh) {
      error(message.line, "the code " + hex(code) + " is already defined on line " + std::to_string(at->second));
      return;
    }
    if (!message.symbolicName.empty()) {
      if (const auto [at, fresh] = symbolLines_.emplace(message.symbolicName, message.line); !fresh) {
        error(message.line,
              "the symbolic name " + message.symbolicName + " is already used on line " + std::to_string(at->second));
        return;
      }
    }
    file_.messages.push_back({code, std::move(message.symbolicName), std::move(*message.text), message.line});
  }

  std::vector<std::string_view> lines_;
  size_t next_ = 0;  // index of the next line to read
  MessageFile file_;
  // These names work without any list in the file, in any letter case; keys must be lowercase
  // because lookups go through lower().
  std::map<std::string, uint32_t> severities_{{"success", 0}, {"informational", 1}, {"warning", 2}, {"error", 3}};
  std::map<std::string, uint32_t> facilities_{{"system", 0x0FF}, {"application", 0xFFF}};
  std::map<std::string, uint32_t> languages_{{"english", 1}};
  uint32_t severity_ = 0, facility_ = 0xFFF;
  std::map<uint32_t, uint32_t> lastIds_;
  std::set<uint32_t> seenFacility_;
  std::map<uint32_t, unsigned> codeLines_;
  std::map<std::string, unsigned> symbolLines_;
  std::optional<Pending> pending_;
};

}  // namespace

MessageFile readMessageFile(std::string_view source) { return Reader(source).read(); }

}  // namespace kvx::platform::msgc
