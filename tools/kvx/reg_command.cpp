// kvx reg: import, export, query, set and delete in the device registry.
#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "commands.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/registry_key.h"
#include "kvx/platform/replacing_file.h"
#include "kvx/platform/terminal.h"
#include "kvx/platform/text.h"
#include "kvx/regfile/reg_file.h"
#include "kvx/regfile/registry_transfer.h"
#include "kvx/regfile/value_text.h"
#include "number_argument.h"

namespace kvx::tools {

namespace {

using namespace kvx::platform;
using namespace kvx::regfile;

// Turns KEY into a root and a subkey path. A bad one is a usage error, thrown before the registry
// is opened.
KeyPath keyArgument(const std::string& text) {
  std::optional<KeyPath> key = parseKeyPath(utf8ToUtf16(text));
  if (!key)
    throw UsageError("bad key \"" + text + "\": start it with HKLM\\, HKCU\\ or HKCR\\ (or HKEY_LOCAL_MACHINE\\, ...)"
                       " and use key names of 1 to 255 characters");
  return *key;
}

// "" and "@" both name the unnamed value.
std::u16string valueNameArgument(const std::string& text) { return text == "@" ? u"" : utf8ToUtf16(text); }

// For output only: valueNameArgument does not turn "(Default)" back into the unnamed value, but
// looks for a value of that very name.
std::string displayName(std::u16string_view name) { return name.empty() ? "(Default)" : utf16ToUtf8(name); }

std::string keyDisplay(const KeyPath& key) { return utf16ToUtf8(formatKeyPath(key)); }

// The key at `path`, opened (or created); a failure is the command's.
kvx::platform::RegistryKey openedKey(const KeyPath& path, bool create) {
  kvx::platform::RegistryKey key;
  // With create false a missing key ends the command here; set is the one caller that passes true.
  if (const uint32_t error = kvx::platform::RegistryKey::open(rootKey(path.root), path.subkey, &key, create))
    throw CommandError(keyDisplay(path) + ": " + describeRegistryError(error));
  return key;
}

// Returns the bytes of the whole input, undecoded: finding the encoding is left to the parser.
// Binary mode matters for UTF-16, where a translated line end would shift the bytes after it. An
// empty file gives an empty string, not an error.
std::string readInput(const std::string& file) {
  if (file == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::ifstream in(file, std::ios::binary);
  if (!in) throw CommandError("cannot read " + file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Works in two stages: the whole text is parsed before any of it is applied, so a syntax error on
// the last line still stops the import before applyRegFile is reached.
void importFile(const std::string& file) {
  std::variant<RegFile, ParseError> parsed = parseRegFile(readInput(file), CodePage::ansi());
  if (auto* error = std::get_if<ParseError>(&parsed))
    throw CommandError(file + ": line " + std::to_string(error->line) + ": " + error->message +
                       "; nothing was imported");
  if (std::optional<ApplyError> error = applyRegFile(std::get<RegFile>(parsed))) {
    std::string where = error->line ? "line " + std::to_string(error->line) + ": " : "";
    throw CommandError(file + ": " + where + error->message + "; nothing was imported");
  }
}

// Why a file could not be written, in words.
std::string describeFileError(uint32_t error) {
  // The parameter doesn't hide the namespace of the same name in the labels: before "::" only
  // namespaces, types and templates are looked up.
  switch (error) {
    case error::kFileNotFound:
    case error::kPathNotFound: return "its folder does not exist";
    case error::kAccessDenied: return "access denied";
    case error::kDiskFull: return "disk full";
    case error::kFilenameTooLong: return "the name is too long";
    default: return "error " + std::to_string(error);
  }
}

// Export streams: each key is written as soon as it is read, so a registry
// of any size passes through memory one key at a time. A name the text
// cannot hold costs only that name (and the keys below it), with a warning.
void exportTo(const std::string& keyText, const std::string& output, bool utf16) {
  // Stays empty for the whole registry. A given key is parsed before the output is opened, so a
  // mistyped one fails without touching the file.
  std::optional<KeyPath> key;
  if (!keyText.empty()) key = keyArgument(keyText);
  const bool toStdout = output.empty() || output == "-";
  // Settings may hold (scrambled) secrets: the copy is the owner's only, and
  // it replaces what stands at the path rather than writing through it.
  std::optional<ReplacingFile> file;
  if (!toStdout) {
    // The status is checked before any key is read, so an unusable path is reported at once and
    // not after a long export.
    file.emplace(output);
    if (uint32_t error = file->status()) throw CommandError("cannot write " + output + ": " + describeFileError(error));
  }
  // Holds the first write failure. The writer's callback has no way to stop the export, so later
  // pieces are skipped and the error is reported at the end. It is declared before the writer
  // because the callback refers to it.
  uint32_t writeError = 0;
  RegFileWriter writer(
      utf16 ? Encoding::Utf16le : Encoding::Utf8,
      [&](std::string_view bytes) {
        if (toStdout)
          std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        else if (writeError == 0)
          writeError = file->write(bytes);
      },
      [](const std::string& message) { std::cerr << "kvx: warning: " << message << std::endl; });
  // A failed export leaves by this throw, before the commit further down is reached.
  if (std::optional<std::string> error = exportRegistry(key, [&](const KeySection& section) { writer.write(section); }))
    throw CommandError(*error);
  // Has to come before the flush and the commit, so that whatever the writer still hands to the
  // callback is covered by their checks.
  writer.finish();
  if (toStdout) {
    // The callback doesn't look at the result of its writes to stdout. The stream remembers a
    // failure, so this one test after the flush covers them all.
    if (!std::cout.flush()) throw CommandError("cannot write the export to stdout");
    return;
  }
  // Commits only when every write succeeded; a failed commit is reported in the same way as a
  // failed write.
  if (writeError == 0) writeError = file->commit();
  if (writeError) throw CommandError("cannot write " + output + ": " + describeFileError(writeError));
}

// Reads the value at `index`; false past the last one.
bool readValue(HKEY key, std::u16string* name, uint32_t* type, std::vector<uint8_t>* data, uint32_t index) {
  // The limits are asked for again on each call, because the buffers were cut to the previous
  // value's size at the end of the last one.
  RegKeyInfo info;
  if (regQueryInfoKey(key, &info)) return false;
  // One more than the longest name, for the terminator: a longest name of 5 characters needs room
  // for 6.
  name->assign(info.maxValueNameLength + 1, u'\0');
  // At least one byte, so that data() points to real storage even when all values of the key are
  // empty.
  data->resize(std::max<uint32_t>(info.maxValueLength, 1));
  uint32_t nameLength = static_cast<uint32_t>(name->size()), size = static_cast<uint32_t>(data->size());
  if (regEnumValue(key, index, name->data(), &nameLength, type, data->data(), &size)) return false;
  // The call has replaced both sizes with the actual lengths; cutting the buffers to them drops
  // the terminator and the unused rest.
  name->resize(nameLength);
  data->resize(size);
  return true;
}

void printValue(std::u16string_view name, uint32_t type, const std::vector<uint8_t>& data) {
  std::cout << "    " << displayName(name) << "    " << typeName(type) << "    " << describeValueData(type, data)
            << "\n";
}

// The key's name, its values, and each subkey's the same way, as reg.exe
// /s prints them: a blank line before each key after the first.
void queryTree(const KeyPath& path, bool first) {
  // Opened before anything is printed, so a key that can't be opened gets no heading. The handle
  // stays open while the subkeys are shown, one for each level of depth.
  const kvx::platform::RegistryKey key = openedKey(path, false);
  if (!first) std::cout << "\n";
  std::cout << keyDisplay(path) << "\n";
  std::u16string name;
  std::vector<uint8_t> data;
  uint32_t type = 0;
  for (uint32_t index = 0; readValue(key.get(), &name, &type, &data, index); ++index) printValue(name, type, data);
  char16_t child[kMaxKeyNameLength + 1];
  // The names are collected first and visited afterwards, so listing this key is finished before
  // the recursion starts on its subkeys.
  std::vector<std::u16string> children;
  for (uint32_t index = 0;; ++index) {
    // Set anew in each round: the call takes the buffer's size in it and returns the name's
    // length.
    uint32_t length = std::size(child);
    if (regEnumKey(key.get(), index, child, &length)) break;
    children.emplace_back(child, length);
  }
  for (const std::u16string& c : children) {
    KeyPath childPath = path;
    // Directly under a root there is no separator: "" and "Software" give "Software", and adding
    // "Vendor" to that gives "Software\Vendor".
    childPath.subkey += (childPath.subkey.empty() ? u"" : u"\\") + c;
    queryTree(childPath, false);
  }
}

// Has three forms: the whole tree, a single value, or one level with the values of the key and the
// paths of its subkeys. A NAME together with --recursive is refused rather than ignored.
void query(const std::string& keyText, const std::optional<std::string>& nameText, bool recursive) {
  KeyPath path = keyArgument(keyText);
  if (recursive) {
    if (nameText) throw UsageError("--recursive shows whole keys: leave NAME out");
    queryTree(path, true);
    return;
  }
  const kvx::platform::RegistryKey key = openedKey(path, false);
  std::u16string name;
  std::vector<uint8_t> data;
  uint32_t type = 0;
  if (nameText) {
    // Found by enumeration so that the name shows as stored, whatever case
    // it was asked for in.
    std::u16string wanted = foldRegistryName(valueNameArgument(*nameText));
    for (uint32_t index = 0; readValue(key.get(), &name, &type, &data, index); ++index) {
      if (foldRegistryName(name) != wanted) continue;
      printValue(name, type, data);
      return;
    }
    // No registry call has failed at this point, the loop just ran out of values. The not-found
    // code is supplied by hand so that the message reads like that of a missing key.
    throw CommandError(keyDisplay(path) + " value " + displayName(valueNameArgument(*nameText)) + ": " +
                       describeRegistryError(error::kFileNotFound));
  }
  std::cout << keyDisplay(path) << "\n";
  for (uint32_t index = 0; readValue(key.get(), &name, &type, &data, index); ++index) printValue(name, type, data);
  char16_t child[kMaxKeyNameLength + 1];
  // Puts one blank line between the values and the subkeys, and none when there are no subkeys.
  bool first = true;
  for (uint32_t index = 0;; ++index) {
    uint32_t length = std::size(child);
    if (regEnumKey(key.get(), index, child, &length)) break;
    if (first) std::cout << "\n";
    first = false;
    KeyPath childPath = path;
    childPath.subkey += (childPath.subkey.empty() ? u"" : u"\\") + std::u16string(child, length);
    std::cout << keyDisplay(childPath) << "\n";
  }
}

// Turns the DATA words into the bytes to store. The two number types are read here and take
// exactly one word; the other types go to valueDataFromArguments with the whole list.
std::vector<uint8_t> dataArgument(uint32_t type, const std::vector<std::string>& items) {
  if (type == REG_DWORD) {
    if (items.size() != 1) throw UsageError("REG_DWORD takes one number");
    // The uint32_t form sets the range, 0 to 4294967295, so -1 is refused and not stored as
    // 0xFFFFFFFF.
    return dwordData(numberArgument<uint32_t>(items.front(), "REG_DWORD data"));
  }
  if (type == REG_QWORD) {
    if (items.size() != 1) throw UsageError("REG_QWORD takes one number");
    // The whole unsigned 64-bit range, decimal or 0x hexadecimal.
    std::string_view digits = items.front();
    // numberArgument can't be used here, as it returns an int64_t and would refuse anything above
    // 2^63 - 1, such as 0xFFFFFFFFFFFFFFFF. Unlike there, no sign is taken off, so "+5" and "-5"
    // are both refused.
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      base = 16;
      digits.remove_prefix(2);
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The end check catches trailing text: "12x" parses as 12 but stops before the x.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
      throw UsageError("REG_QWORD data is not a number from 0 to 0xFFFFFFFFFFFFFFFF (decimal or 0x hex): '" +
                       items.front() + "'");
    return qwordData(value);
  }
  try {
    return valueDataFromArguments(type, items);
  } catch (const BadValueData& e) {
    // Passed on as a usage error, since the fault lies in what was typed.
    throw UsageError(e.what());
  }
}

// Only names that every export can write are stored: one that could not be
// written would be left out of every export from then on.
void checkPortable(std::u16string_view name, const std::string& what) {
  // No reason returned means the name can be written. Otherwise the name goes into the message
  // through printableName, not as it stands.
  if (std::optional<std::string> why = unwritableNameReason(name, Encoding::Utf8))
    throw CommandError(what + " \"" + printableName(name) + "\": " + *why + ", so it is not stored");
}

// Type, data and names are all checked before the key is opened, because opening creates it: a bad
// argument must not leave a new, empty key behind.
void set(const std::string& keyText, const std::string& nameText, const std::string& typeText,
         const std::vector<std::string>& items) {
  KeyPath path = keyArgument(keyText);
  std::optional<uint32_t> type = parseTypeName(typeText);
  if (!type)
    throw UsageError("unknown type " + typeText + " (REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD)");
  std::vector<uint8_t> data = dataArgument(*type, items);
  std::u16string name = valueNameArgument(nameText);
  // The whole path is checked, not just its last part, since opening may create several levels.
  checkPortable(formatKeyPath(path), "key");
  checkPortable(name, "value name");
  const kvx::platform::RegistryKey key = openedKey(path, true);
  uint32_t error = regSetValue(key.get(), name.c_str(), *type, data.data(), static_cast<uint32_t>(data.size()));
  if (error) throw CommandError(keyDisplay(path) + " value " + displayName(name) + ": " + describeRegistryError(error));
}

// A branch goes with everything under it: a person is asked first, and a
// script must say --force, since nobody is there to ask.
bool confirmed(const KeyPath& path) {
  // Only reached without --force. The question goes to stderr, which keeps it out of redirected
  // output.
  if (!kvx::platform::standardInputIsTerminal())
    throw UsageError("reg delete: deleting the branch " + keyDisplay(path) +
                     " needs a yes, and standard input is not a terminal: add --force");
  std::cerr << "Delete " << keyDisplay(path) << " and everything under it? (y/N) " << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  // Anything else counts as no, including "YES", an empty line and the end of input, which leaves
  // the answer empty.
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

// With a NAME just that value goes, without a question and whatever --force says; the checks
// further down concern whole branches.
void remove(const std::string& keyText, const std::optional<std::string>& nameText, bool force) {
  KeyPath path = keyArgument(keyText);
  if (nameText) {
    const kvx::platform::RegistryKey key = openedKey(path, false);
    std::u16string name = valueNameArgument(*nameText);
    if (uint32_t error = regDeleteValue(key.get(), name.c_str()))
      throw CommandError(keyDisplay(path) + " value " + displayName(name) + ": " + describeRegistryError(error));
    return;
  }
  // An empty subkey means the root itself. It is refused even with --force, before regDeleteTree
  // could be given an empty path.
  if (path.subkey.empty()) throw UsageError("a root cannot be deleted: " + keyDisplay(path));
  {
    // The inner block ends this handle's life before the question is asked and the branch is
    // deleted.
    const kvx::platform::RegistryKey exists = openedKey(path, false);  // a missing key is said before asking
  }
  // With --force, confirmed() is not called at all, so no terminal is needed. A "no" ends as an
  // error, so the caller can tell that nothing was deleted.
  if (!force && !confirmed(path)) throw CommandError("reg delete: " + keyDisplay(path) + " not deleted");
  if (uint32_t error = regDeleteTree(rootKey(path.root), path.subkey.c_str()))
    throw CommandError(keyDisplay(path) + ": " + describeRegistryError(error));
}

// Tells a NAME typed as "" from one left out, which the string alone can't show. For delete this
// decides between the unnamed value and the whole branch.
std::optional<std::string> given(const CLI::Option* option, const std::string& value) {
  return option->count() > 0 ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

void addRegCommand(CLI::App& app) {
  auto* reg = app.add_subcommand("reg", "read and change the device registry");
  reg->require_subcommand(1);
  reg->footer("KEY starts with HKEY_LOCAL_MACHINE\\, HKEY_CURRENT_USER\\, HKEY_CLASSES_ROOT\\ "
              "or HKLM\\, HKCU\\, HKCR\\. NAME \"\" or \"@\" is the unnamed value.");

  struct Arguments {
    std::string file, key, name, type, output;
    std::string valueName;
    std::vector<std::string> data;
    bool utf16 = false, recursive = false, force = false;
  };
  // One set of fields serves all the subcommands, which works because exactly one of them is
  // accepted per call. Each callback holds a copy of the pointer, so the fields outlive this
  // function.
  auto args = std::make_shared<Arguments>();

  auto* importCommand = reg->add_subcommand("import", "apply a .reg file: all of it, or nothing when it has a fault");
  importCommand->add_option("FILE", args->file, ".reg file (UTF-16 with byte-order mark, or UTF-8); - for stdin")
      ->required();
  importCommand->callback([args] { importFile(args->file); });

  auto* exportCommand =
      reg->add_subcommand("export", "write a branch (or the whole registry) as a .reg file, "
                                    "\"Windows Registry Editor Version 5.00\" in UTF-8");
  // Left out, the field stays empty, which exportTo takes as the whole registry.
  exportCommand->add_option("KEY", args->key, "branch to write; the whole registry when left out");
  exportCommand->add_option("-o,--output", args->output, "file to write instead of stdout");
  exportCommand->add_flag("--utf16", args->utf16, "write UTF-16LE with a byte-order mark instead of UTF-8");
  exportCommand->callback([args] { exportTo(args->key, args->output, args->utf16); });

  auto* queryCommand = reg->add_subcommand("query", "show a key's values and subkeys, or one value");
  queryCommand->add_option("KEY", args->key)->required();
  CLI::Option* queryName = queryCommand->add_option("NAME", args->valueName, "one value to show");
  queryCommand->add_flag("-s,--recursive", args->recursive, "the subkeys too, each with its values, all the way down");
  // The option pointer is captured because its count is known only after parsing, when this runs.
  // The option belongs to the same command as the callback.
  queryCommand->callback([args, queryName] { query(args->key, given(queryName, args->valueName), args->recursive); });

  auto* setCommand = reg->add_subcommand("set", "set a value, creating the key when missing");
  setCommand->add_option("KEY", args->key)->required();
  // Required here, so "" can only mean the unnamed value and given() isn't needed.
  setCommand->add_option("NAME", args->name)->required();
  setCommand->add_option("TYPE", args->type, "REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_QWORD or REG_MULTI_SZ")
      ->required();
  // Not required, so an empty list can reach dataArgument, which refuses it for REG_DWORD and
  // REG_QWORD.
  setCommand->add_option("DATA", args->data,
                         "text; number (decimal or 0x hex); hex bytes; or MULTI_SZ items (repeat, or separate by \\0)");
  setCommand->callback([args] { set(args->key, args->name, args->type, args->data); });

  auto* deleteCommand = reg->add_subcommand("delete", "delete a value, or without NAME the whole branch of KEY");
  deleteCommand->add_option("KEY", args->key)->required();
  CLI::Option* deleteName = deleteCommand->add_option("NAME", args->valueName, "the value to delete");
  deleteCommand->add_flag("-f,--force", args->force,
                          "delete a branch without asking (needed when standard input is not a terminal)");
  // Passes the name through given(), so that "reg delete KEY" and "reg delete KEY ''" stay
  // different requests.
  deleteCommand->callback([args, deleteName] { remove(args->key, given(deleteName, args->valueName), args->force); });
}

}  // namespace kvx::tools
