/*
 * Checks that registry content survives the way into registry file text and back. Keys are created
 * through the platform calls, exportRegistry hands them out section by section, writeRegFile makes
 * the text, and parseRegFile and applyRegFile bring it back. Results are mostly read from the
 * registry itself. Other tests cover deletion entries, imports that fail part-way, and branches at
 * and beyond the depth limit.
 */
#include "kvx/regfile/registry_transfer.h"

#include <gtest/gtest.h>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/text.h"
#include "registry_file_edit.h"
#include "test_instance.h"

namespace kvx::regfile {
namespace {

using namespace platform;
using Bytes = std::vector<uint8_t>;

// Stores each UTF-16 unit low byte first, then a two-byte terminator: U+00E9 becomes E9 00 00 00,
// and an empty text still gives two zero bytes.
Bytes utf16(std::u16string_view text) {
  Bytes bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

class RegistryTransferTest : public ::testing::Test {
protected:
  // A ParseError is recorded with its line, and std::get then throws, which ends the test before
  // anything is applied.
  static RegFile parse(std::string_view text) {
    auto parsed = parseRegFile(text, *CodePage::find(1252));
    if (auto* error = std::get_if<ParseError>(&parsed)) ADD_FAILURE() << error->line << ": " << error->message;
    return std::get<RegFile>(parsed);
  }
  static std::string exportText(std::optional<KeyPath> key = std::nullopt) {
    RegFile file;
    if (std::optional<std::string> error =
            exportRegistry(key, [&](const KeySection& section) { file.sections.push_back(section); })) {
      ADD_FAILURE() << *error;
      return {};
    }
    return writeRegFile(file);
  }
  // A failed ASSERT leaves only this helper; the calling test runs on.
  static void set(const char16_t* path, const char16_t* name, uint32_t type, const Bytes& data) {
    HKEY key = nullptr;
    ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, path, &key), 0u);
    ASSERT_EQ(regSetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())), 0u);
    regCloseKey(key);
  }
  // Nothing means the key or value could not be read, while a stored value without data gives
  // empty bytes. size goes in as the buffer's room and comes out as the data's length.
  static std::optional<Bytes> get(HKEY root, const char16_t* path, const char16_t* name, uint32_t* type = nullptr) {
    HKEY key = nullptr;
    if (regOpenKey(root, path, &key)) return std::nullopt;
    Bytes data(4096);
    uint32_t size = static_cast<uint32_t>(data.size());
    uint32_t error = regQueryValue(key, name, type, data.data(), &size);
    regCloseKey(key);
    if (error) return std::nullopt;
    data.resize(size);
    return data;
  }

  test::TestInstance instance_;
};

TEST_F(RegistryTransferTest, ExportThenImportIntoAnEmptyRegistryGivesBackEveryValueExactly) {
  // Raw is a REG_SZ of one byte, half a UTF-16 unit, and N has no data at all; both must survive
  // too. Names passes the length 4 to keep its inner NULs: four units plus the terminator from
  // utf16 make 10 bytes.
  struct Value {
    const char16_t* path;
    const char16_t* name;
    uint32_t type;
    Bytes data;
  } values[] = {
      {u"Software\\Velmora\\EventLog", u"QueueSize", REG_DWORD, {0x90, 1, 0, 0}},
      {u"Software\\Velmora\\EventLog", u"", REG_SZ, utf16(u"Gr\u00FC\u00DFe \u65E5\u672C \"q\" \\ \U0001F600")},
      {u"Software\\Velmora\\EventLog", u"EventFilter", REG_BINARY, Bytes(180, 0x5A)},
      {u"Software\\Velmora\\MsgResource", u"Path", REG_EXPAND_SZ, utf16(u"%STORAGE%\\msg.so")},
      {u"Software\\Velmora\\ADCDevices\\Scanner", u"Names", REG_MULTI_SZ, utf16(std::u16string(u"a\0\u00E9\0", 4))},
      {u"Software\\Velmora\\ADCDevices\\Scanner", u"Type", REG_DWORD, {2, 0, 0, 0}},
      {u"Software\\Velmora\\Odd", u"Raw", REG_SZ, {0x41}},
      {u"Software\\Velmora\\Odd", u"Q", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"Software\\Velmora\\Odd", u"N", REG_NONE, {}},
      {u"Software\\Classes\\Velmora.IPC\\CLSID", u"", REG_SZ, utf16(u"{BF32EFE1-E845-11D2-BEAE-0060970791B6}")},
  };
  for (const Value& v : values) set(v.path, v.name, v.type, v.data);
  // A key without values must get a section of its own in the export, or the import could not
  // recreate it.
  HKEY user = nullptr;
  ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, u"Prefs\\Empty", &user), 0u);
  regCloseKey(user);

  std::string whole = exportText();
  // Empty the registry (the fixed keys stay) and bring it back from the text.
  ASSERT_EQ(regDeleteTree(HKEY_LOCAL_MACHINE, nullptr), 0u);
  ASSERT_EQ(regDeleteTree(HKEY_CURRENT_USER, nullptr), 0u);
  // Checks on the first value that the deletion took effect; otherwise the comparisons below could
  // pass without any import.
  ASSERT_FALSE(get(HKEY_LOCAL_MACHINE, values[0].path, values[0].name));
  ASSERT_FALSE(applyRegFile(parse(whole)));
  for (const Value& v : values) {
    SCOPED_TRACE(utf16ToUtf8(v.path) + " " + utf16ToUtf8(v.name));
    uint32_t type = 0;
    EXPECT_EQ(get(HKEY_LOCAL_MACHINE, v.path, v.name, &type), v.data);
    EXPECT_EQ(type, v.type);
  }
  HKEY empty = nullptr;
  EXPECT_EQ(regOpenKey(HKEY_CURRENT_USER, u"Prefs\\Empty", &empty), 0u);
  regCloseKey(empty);
  // Same registry, same text: order and every byte survive.
  EXPECT_EQ(exportText(), whole);
}

// The value is stored under HKEY_LOCAL_MACHINE\Software\Classes but exported through
// HKEY_CLASSES_ROOT, which shows the same keys. The lookup ignores case, and the section header
// keeps the caller's spelling.
TEST_F(RegistryTransferTest, ExportOfOneBranchUsesItsRootName) {
  set(u"Software\\Classes\\Velmora.IPC", u"", REG_SZ, utf16(u"IPC"));
  std::string text = exportText(KeyPath{Root::ClassesRoot, u"velmora.ipc"});
  EXPECT_EQ(text,
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CLASSES_ROOT\\velmora.ipc]\r\n@=\"IPC\"\r\n\r\n");
  std::optional<std::string> missing =
      exportRegistry(KeyPath{Root::LocalMachine, u"Software\\Missing"}, [](const KeySection&) {});
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("not found"), std::string::npos);
}

TEST_F(RegistryTransferTest, DeletionsRemoveBranchesAndValuesAndMissingOnesAreFine) {
  set(u"Software\\Old\\Deep\\Er", u"v", REG_DWORD, {1, 0, 0, 0});
  set(u"Software\\Keep", u"gone", REG_DWORD, {1, 0, 0, 0});
  set(u"Software\\Keep", u"stays", REG_DWORD, {2, 0, 0, 0});
  // A minus before the root deletes a whole branch; a minus as the data deletes one value.
  // applyRegFile returns nothing on success, so NeverWas and never must raise no error.
  ASSERT_FALSE(applyRegFile(parse("REGEDIT4\n"
                                  "[-HKEY_LOCAL_MACHINE\\Software\\Old]\n"
                                  "[-HKEY_LOCAL_MACHINE\\Software\\NeverWas]\n"
                                  "[HKLM\\Software\\Keep]\n"
                                  "\"gone\"=-\n"
                                  "\"never\"=-\n")));
  HKEY key = nullptr;
  EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Old", &key), error::kFileNotFound);
  EXPECT_FALSE(get(HKEY_LOCAL_MACHINE, u"Software\\Keep", u"gone"));
  EXPECT_EQ(get(HKEY_LOCAL_MACHINE, u"Software\\Keep", u"stays"), (Bytes{2, 0, 0, 0}));
}

TEST_F(RegistryTransferTest, AFailureAnywhereImportsNothing) {
  set(u"Software\\Before", u"v", REG_DWORD, {1, 0, 0, 0});
  // In each text the last line is refused, after New was created and Before deleted, so both steps
  // must leave no trace. Lines count from 1 at the REGEDIT4 header.
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"REGEDIT4\n[HKLM\\Software\\New]\n\"a\"=dword:1\n[-HKLM\\Software\\Before]\n[-HKLM\\Software]\n", 5},
      {"REGEDIT4\n[HKLM\\Software\\New]\n\"a\"=dword:1\n[-HKLM\\Software\\Before]\n[-HKEY_LOCAL_MACHINE]\n", 5},
      {"REGEDIT4\n[HKLM\\Software\\New]\n[-HKLM\\Software\\Before]\n[-HKLM\\Software\\Classes]\n", 4},
  };
  // The cases share one registry and Before is set only once, so each relies on the previous one
  // having changed nothing.
  for (const Case& c : cases) {
    std::optional<ApplyError> failure = applyRegFile(parse(c.text));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->line, c.line);
    EXPECT_NE(failure->message.find("access denied"), std::string::npos) << failure->message;
    HKEY key = nullptr;
    EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, u"Software\\New", &key), error::kFileNotFound);
    EXPECT_EQ(get(HKEY_LOCAL_MACHINE, u"Software\\Before", u"v"), (Bytes{1, 0, 0, 0}));
  }
}

// A branch far deeper than anyone may create now (an older runtime let
// import make one) is read one key at a time, in order, whatever its depth.
TEST_F(RegistryTransferTest, ABranchOfAnyDepthIsExportedKeyByKey) {
  constexpr size_t kLevels = 20000;
  set(u"Software\\Deep", u"top", REG_DWORD, {1, 0, 0, 0});
  HKEY deep = nullptr;
  ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Deep", &deep), 0u);
  regCloseKey(deep);
  test::addKeyChain(test::lastRegistryKeyId(), kLevels);

  size_t sections = 0;
  // Starts at 13 for Software\Deep and grows by 2 per section, so the second path must be 15 long.
  // Only the first path may end in something other than k.
  size_t expectedLength = std::u16string_view(u"Software\\Deep").size();
  bool inOrder = true;
  std::optional<std::string> error =
      exportRegistry(KeyPath{Root::LocalMachine, u"Software\\Deep"}, [&](const KeySection& section) {
        // Each key is one level below the one before: "\k" longer.
        inOrder = inOrder && section.key.subkey.size() == expectedLength && section.key.subkey.ends_with(u"k") ==
                                                                                 (sections > 0);
        expectedLength += 2;
        ++sections;
      });
  EXPECT_FALSE(error) << *error;
  EXPECT_EQ(sections, kLevels + 1);
  EXPECT_TRUE(inOrder);
}

// Import meets the registry's depth limit like any other registry failure:
// the line is named and nothing of the file is kept.
TEST_F(RegistryTransferTest, AKeyDeeperThan512LevelsImportsNothing) {
  std::string path = "HKEY_LOCAL_MACHINE\\Software";  // level 1
  for (int level = 2; level <= 512; ++level) path += "\\k";
  // Software is level 1 and the loop adds 511 keys, so this path ends exactly at level 512 and
  // must be accepted; one more key makes 513.
  const std::string deepest = "REGEDIT4\n[HKLM\\Software\\Before]\n\"v\"=dword:1\n[" + path + "]\n";
  ASSERT_FALSE(applyRegFile(parse(deepest)));
  std::optional<ApplyError> failure =
      applyRegFile(parse("REGEDIT4\n[HKLM\\Software\\New]\n\"v\"=dword:1\n[" + path + "\\k]\n"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->line, 4);
  EXPECT_NE(failure->message.find("key paths at most 512 levels"), std::string::npos) << failure->message;
  HKEY key = nullptr;
  EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, u"Software\\New", &key), error::kFileNotFound);
}

}  // namespace
}  // namespace kvx::regfile
