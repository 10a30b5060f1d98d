// The .reg text format: reading it into a model and writing a model out.
//
// Accepted input:
//   - encodings: UTF-16LE or UTF-16BE with a byte-order mark, UTF-8 with or
//     without one; text without a mark that is not valid UTF-8 is read in the
//     device's ANSI code page (old REGEDIT4 files);
//   - a first line "REGEDIT4" or "Windows Registry Editor Version 5.00";
//   - [KEY] sections, [-KEY] to delete a branch; KEY begins with a root,
//     HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or HKEY_CLASSES_ROOT, or the
//     short forms HKLM, HKCU, HKCR;
//   - value lines "name"=DATA or @=DATA (the unnamed value), where DATA is
//     "text" (REG_SZ; \\ and \" are the only escapes), dword:XXXXXXXX,
//     hex:bytes (REG_BINARY), hex(N):bytes (type N, in hexadecimal), or -
//     (delete the value); a line of bytes that ends in '\' continues on the
//     next line;
//   - blank lines and lines starting with ';'.
// In REGEDIT4 files hex(2) and hex(7) data are ANSI text and are converted to
// UTF-16LE, as that format defines; in version 5 files they are UTF-16LE.
//
// Key and value names that would not survive being written (see
// isPortableName) are refused, except in deletions.
//
// Output is always "Windows Registry Editor Version 5.00", in UTF-8 (the
// default, without byte-order mark) or UTF-16LE with a mark, lines ending in
// CR LF as the format has them. A REG_SZ value is written as "text"
// when its data is a well-formed terminated string without line breaks,
// REG_DWORD as dword: when it is 4 bytes, REG_BINARY as hex:, and every other
// value as hex(N): with the stored bytes, so that reading the output gives
// back exactly what was written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kvx::platform {
class CodePage;
}

namespace kvx::regfile {

enum class Root { LocalMachine, CurrentUser, ClassesRoot };

struct KeyPath {
  Root root = Root::LocalMachine;
  std::u16string subkey;  // key names joined by '\'; empty for the root itself
  friend bool operator==(const KeyPath&, const KeyPath&) = default;
};

// "HKEY_LOCAL_MACHINE\Software\X", "HKLM\Software\X", "hkcr" ... Root names
// ignore case; one trailing '\' is dropped. Nothing for an unknown root, an
// empty key name inside the path or a key name over 255 characters.
std::optional<KeyPath> parseKeyPath(std::u16string_view text);
std::u16string formatKeyPath(const KeyPath& key);  // with the long root name

struct ValueEntry {
  int line = 0;
  std::u16string name;  // empty: the unnamed value
  bool remove = false;  // "name"=-
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct KeySection {
  int line = 0;
  KeyPath key;
  bool remove = false;  // [-KEY]
  std::vector<ValueEntry> values;
};

struct RegFile {
  std::vector<KeySection> sections;
};

struct ParseError {
  int line = 0;  // 1-based; the line where the faulty entry starts
  std::string message;
};

std::variant<RegFile, ParseError> parseRegFile(std::string_view bytes, const platform::CodePage& ansi);

enum class Encoding { Utf8, Utf16le };

// Why .reg text in `encoding` cannot carry a key or value name (a key path
// counts as its names), or nothing when it can: a line break never fits the
// line-based text, an unpaired surrogate has no UTF-8 form.
std::optional<std::string> unwritableNameReason(std::u16string_view name, Encoding encoding);

// True for a name that .reg text in every encoding carries. Import and the
// console store only such names, so that whatever they store can be exported.
inline bool isPortableName(std::u16string_view name) { return !unwritableNameReason(name, Encoding::Utf8); }

// A name for messages to people (UTF-8): line breaks, other control
// characters and unpaired surrogates show as \n, \r, \uXXXX.
std::string printableName(std::u16string_view name);

// Writes .reg text one section at a time, so that the text of a registry of
// any size never has to be held in memory whole: the header when made, each
// section as it is given, the closing line break at finish(). The bytes go
// to `output` in the order of the text.
//
// A name the encoding cannot carry does not stop the writing: the value
// with that name is left out, and a section whose key path has one is left
// out with every section of a key below it (they share the name); each
// time, `skipped` gets a message that names what was left out and why.
class RegFileWriter {
public:
  using Output = std::function<void(std::string_view bytes)>;
  using SkipReport = std::function<void(const std::string& message)>;

  RegFileWriter(Encoding encoding, Output output, SkipReport skipped);

  void write(const KeySection& section);
  void finish();

private:
  void emit(std::u16string& text);
  bool belowSkippedKey(const KeyPath& key) const;
  void writeValue(const KeyPath& key, const ValueEntry& value, std::u16string& text);
  bool asPlainString(const std::vector<uint8_t>& data, std::u16string* text) const;

  Encoding encoding_;
  Output output_;
  SkipReport skipped_;
  std::optional<KeyPath> skippedKey_;
};

// Thrown by writeRegFile for a name the format cannot carry: one with a line
// break, or, in UTF-8, an unpaired surrogate.
struct UnwritableName : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole text at once, for files that fit in memory. Throws
// UnwritableName at the first name the encoding cannot carry.
std::string writeRegFile(const RegFile& file, Encoding encoding = Encoding::Utf8);

}  // namespace kvx::regfile
