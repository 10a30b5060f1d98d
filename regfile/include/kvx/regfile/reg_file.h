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
// Output is always "Windows Registry Editor Version 5.00", in UTF-8 (the
// default, without byte-order mark) or UTF-16LE with a mark, lines ending in
// CR LF as the format has them. A REG_SZ value is written as "text"
// when its data is a well-formed terminated string without line breaks,
// REG_DWORD as dword: when it is 4 bytes, REG_BINARY as hex:, and every other
// value as hex(N): with the stored bytes, so that reading the output gives
// back exactly what was written.
#pragma once

#include <cstdint>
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

// Thrown by writeRegFile for a name the format cannot carry: one with a line
// break, or, in UTF-8, an unpaired surrogate.
struct UnwritableName : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string writeRegFile(const RegFile& file, Encoding encoding = Encoding::Utf8);

}  // namespace kvx::regfile
