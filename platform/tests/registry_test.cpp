/*
 * Drives the registry calls end to end against their SQLite database: paths, name matching,
 * values, enumeration, deletion, handles, transactions and the file itself. The fixture holds a
 * TestInstance for the length of each test, collects the handles that create and open return, and
 * closes them in TearDown. Work that has to come from another process goes through
 * test::runInChild. Some tests also change the database file directly and then check what the
 * registry calls make of it.
 */
#include "kvx/platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvx/platform/instance.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/text.h"
#include "registry_file_edit.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

using Bytes = std::vector<uint8_t>;

// Lays the text out low byte first, so u"A" gives 41 00, followed by 00 00 unless the terminator
// is left off. The view carries its own length, so null units inside the text are kept.
Bytes utf16Bytes(std::u16string_view text, bool withTerminator = true) {
  Bytes bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (withTerminator) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

class RegistryTest : public ::testing::Test {
protected:
  // A key handle closed at the end of the test.
  HKEY create(HKEY parent, const char16_t* path) {
    HKEY key = nullptr;
    // ASSERT macros return without a value and can't be used in a function that has a result. A
    // failure is therefore only recorded, and the test goes on with whatever handle it got.
    EXPECT_EQ(regCreateKey(parent, path, &key), 0u) << utf16ToUtf8(path);
    opened_.push_back(key);
    return key;
  }
  HKEY open(HKEY parent, const char16_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(regOpenKey(parent, path, &key), 0u) << utf16ToUtf8(path);
    opened_.push_back(key);
    return key;
  }
  // Runs before the members are destroyed, so the handles are closed while instance_ still exists.
  // The results are ignored because a test may have deleted the keys behind its handles.
  void TearDown() override {
    for (HKEY key : opened_) regCloseKey(key);
  }

  static uint32_t setDword(HKEY key, const char16_t* name, uint32_t value) {
    return regSetValue(key, name, REG_DWORD, &value, sizeof value);
  }
  static uint32_t setString(HKEY key, const char16_t* name, std::u16string_view text) {
    Bytes bytes = utf16Bytes(text);
    return regSetValue(key, name, REG_SZ, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // Reads in two steps: a call without a buffer asks for type and size, then a second call fetches
  // that many bytes. An error in the first call skips the second, and either error reaches the
  // caller only through result. Tests that pass no result rely on comparing the data.
  static Bytes query(HKEY key, const char16_t* name, uint32_t* type = nullptr, uint32_t* result = nullptr) {
    uint32_t size = 0;
    uint32_t error = regQueryValue(key, name, type, nullptr, &size);
    Bytes data(size);
    if (error == 0) error = regQueryValue(key, name, type, data.data(), &size);
    if (result) *result = error;
    return data;
  }
  static std::vector<std::u16string> subkeyNames(HKEY key) {
    std::vector<std::u16string> names;
    char16_t name[kMaxKeyNameLength + 1];
    for (uint32_t i = 0;; ++i) {
      // Going in, length is the room in the buffer including the terminator; coming out, it is the
      // length of the name without it. It has to be set again for each entry, or a short name
      // would shrink the room for the next one.
      uint32_t length = std::size(name);
      uint32_t error = regEnumKey(key, i, name, &length);
      if (error == error::kNoMoreItems) break;
      EXPECT_EQ(error, 0u);
      // Without this break an error that persists would keep the loop running forever, since only
      // kNoMoreItems ends it normally.
      if (error) break;
      names.emplace_back(name, length);
    }
    return names;
  }
  static std::vector<std::u16string> valueNames(HKEY key) {
    std::vector<std::u16string> names;
    std::u16string name(kMaxValueNameLength + 1, u'\0');
    for (uint32_t i = 0;; ++i) {
      uint32_t length = static_cast<uint32_t>(name.size());
      // Type, data and size are all null, so the call reads names only and can't fail because of a
      // large value.
      uint32_t error = regEnumValue(key, i, name.data(), &length, nullptr, nullptr, nullptr);
      if (error == error::kNoMoreItems) break;
      EXPECT_EQ(error, 0u);
      if (error) break;
      names.emplace_back(name.data(), length);
    }
    return names;
  }

  test::TestInstance instance_;
  std::vector<HKEY> opened_;
};

TEST_F(RegistryTest, KeyPathsAreSplitOnBackslashesWithEdgeSeparatorsIgnored) {
  HKEY deep = create(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\Deep\\Key");
  ASSERT_EQ(setDword(deep, u"Marker", 7), 0u);
  const std::u16string longName(255, u'n');
  const std::u16string tooLong(256, u'n');
  // One backslash at either end is ignored, but an empty name in the middle is an error. The last
  // two rows show the length limit: 256 units are refused as a bad parameter, while 255 are
  // acceptable and merely not found.
  struct Case {
    std::u16string path;
    uint32_t expected;
  } cases[] = {
      {u"Software\\Velmora\\Deep\\Key", 0},
      {u"\\Software\\Velmora\\Deep\\Key", 0},
      {u"Software\\Velmora\\Deep\\Key\\", 0},
      {u"software\\VELMORA\\deep\\kEY", 0},
      {u"Software\\Velmora\\\\Deep\\Key", error::kInvalidParameter},
      {u"Software\\Velmora\\Deep\\Missing", error::kFileNotFound},
      {u"Software\\Missing\\Deep\\Key", error::kFileNotFound},
      {u"Software\\" + tooLong, error::kInvalidParameter},
      {u"Software\\" + longName, error::kFileNotFound},
  };
  for (const Case& c : cases) {
    HKEY key = nullptr;
    EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, c.path.c_str(), &key), c.expected) << utf16ToUtf8(c.path);
    // The four spellings of the existing path get here. Reading the marker 7 proves that each one
    // leads to the same key and not just to some key.
    if (key) {
      uint32_t value = 0, size = sizeof value;
      EXPECT_EQ(regQueryValue(key, u"Marker", nullptr, &value, &size), 0u);
      EXPECT_EQ(value, 7u);
      regCloseKey(key);
    }
  }
  // The same limit holds for creating: 255 units are accepted and 256 refused.
  HKEY longKey = nullptr;
  EXPECT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, (u"Software\\" + longName).c_str(), &longKey), 0u);
  EXPECT_EQ(regCloseKey(longKey), 0u);
  EXPECT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, (u"Software\\" + tooLong).c_str(), &longKey),
            error::kInvalidParameter);
}

TEST_F(RegistryTest, CreateTellsNewFromExistingAndOpeningTheEmptyPathGivesTheSameKey) {
  HKEY key = nullptr;
  uint32_t disposition = 0;
  ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, u"A\\B", &key, &disposition), 0u);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  regCloseKey(key);
  // The path differs from the first only in case, so nothing is made and the disposition changes
  // to opened.
  ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, u"a\\b", &key, &disposition), 0u);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  ASSERT_EQ(setDword(key, u"V", 1), 0u);
  // A null path opens the key behind the handle once more. The result is a second handle with its
  // own number, which must be closed separately, and a value written through one is visible
  // through the other.
  HKEY again = nullptr;
  ASSERT_EQ(regOpenKey(key, nullptr, &again), 0u);
  EXPECT_NE(again, key);
  uint32_t value = 0, size = sizeof value;
  EXPECT_EQ(regQueryValue(again, u"v", nullptr, &value, &size), 0u);
  regCloseKey(again);
  regCloseKey(key);
  // The two stored trees are distinct.
  EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, u"A\\B", &key), error::kFileNotFound);
}

TEST_F(RegistryTest, ClassesRootIsSoftwareClassesOfTheLocalMachine) {
  HKEY progId = create(HKEY_CLASSES_ROOT, u"Velmora.Thing\\CLSID");
  // A null name here and the empty name in the query below both mean the key's unnamed value.
  ASSERT_EQ(setString(progId, nullptr, u"{00000000-0000-0000-0000-000000000001}"), 0u);
  HKEY same = open(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Velmora.Thing\\CLSID");
  uint32_t type = 0;
  EXPECT_EQ(query(same, u"", &type), utf16Bytes(u"{00000000-0000-0000-0000-000000000001}"));
  EXPECT_EQ(type, REG_SZ);
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAcrossScriptsAndKeepTheirCase) {
  // Each row is one pair of spellings, tried as a key name and as a value name. Folding maps one
  // letter to one letter: both small sigmas meet the capital one, but the sharp s does not become
  // SS.
  struct Case {
    std::u16string stored;
    std::u16string lookup;
    bool same;
  } cases[] = {
      {u"Velmora", u"vELMORA", true},
      {u"caf\u00E9", u"CAF\u00C9", true},           // Latin-1
      {u"\u00FF", u"\u0178", true},                 // y diaeresis folds outside Latin-1
      {u"\u0151rs\u00E9g", u"\u0150RS\u00C9G", true},  // Latin Extended-A
      {u"\u01C6", u"\u01C4", true},                 // Latin Extended-B digraph
      {u"\u03C3\u03BF\u03C6\u03AF\u03B1", u"\u03A3\u039F\u03A6\u038A\u0391", true},  // Greek
      {u"\u03C2", u"\u03A3", true},                 // final sigma
      {u"\u0436\u0451\u043B\u0442\u044B\u0439", u"\u0416\u0401\u041B\u0422\u042B\u0419", true},  // Cyrillic
      {u"\u1E9B", u"\u1E60", true},                 // Latin Extended Additional
      {u"a", u"\u00E1", false},                     // accents matter
      {u"stra\u00DFe", u"STRASSE", false},          // no one-to-many folding
      {u"i", u"\u0130", false},                     // dotted capital I is its own letter
      {u"\u65E5", u"\u65E5", true},
  };
  HKEY parent = create(HKEY_LOCAL_MACHINE, u"Software\\Case");
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.stored) + " / " + utf16ToUtf8(c.lookup));
    // The folding function is checked directly as well as through the lookups below, so a failure
    // shows whether the folding or its use is wrong.
    EXPECT_EQ(foldRegistryName(c.stored) == foldRegistryName(c.lookup), c.same);

    HKEY stored = create(parent, c.stored.c_str());
    ASSERT_EQ(setDword(stored, c.stored.c_str(), 1), 0u);
    HKEY found = nullptr;
    EXPECT_EQ(regOpenKey(parent, c.lookup.c_str(), &found), c.same ? 0u : error::kFileNotFound);
    // When the names don't match, found is still null and the result of closing it is ignored.
    regCloseKey(found);
    uint32_t value = 0, size = sizeof value;
    EXPECT_EQ(regQueryValue(stored, c.lookup.c_str(), nullptr, &value, &size), c.same ? 0u : error::kFileNotFound);
    // Names keep the case they were created with, even when written again
    // through another spelling.
    if (c.same) {
      ASSERT_EQ(setDword(stored, c.lookup.c_str(), 2), 0u);
    }
    EXPECT_EQ(valueNames(stored).front(), c.stored);
    // Removes the row's key so that the next row starts with an empty parent. The handle in stored
    // stays open until TearDown.
    EXPECT_EQ(regDeleteTree(parent, c.stored.c_str()), 0u);
  }
}

TEST_F(RegistryTest, ValuesComeBackAsStoredWhateverTheirType) {
  // The type is kept as a label and the bytes are not adjusted to fit it. A string without a
  // terminator, a string of one byte and a type number without a name all come back unchanged. The
  // list needs its explicit length of 8 because of the nulls inside: one, null, two, null, to
  // which utf16Bytes adds the closing null, making 18 bytes.
  struct Case {
    const char16_t* name;
    uint32_t type;
    Bytes data;
  } cases[] = {
      {u"", REG_SZ, utf16Bytes(u"unnamed")},
      {u"Text", REG_SZ, utf16Bytes(u"Gr\u00FC\u00DFe \u65E5\u672C \U0001F600")},
      {u"Unterminated", REG_SZ, utf16Bytes(u"abc", false)},
      {u"Path", REG_EXPAND_SZ, utf16Bytes(u"%STORAGE%\\cab")},
      {u"Blob", REG_BINARY, {0x00, 0xFF, 0x00, 0x10, 0x00}},
      {u"Empty", REG_BINARY, {}},
      {u"Count", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {u"List", REG_MULTI_SZ, utf16Bytes(std::u16string(u"one\0two\0", 8))},
      {u"Nothing", REG_NONE, {}},
      {u"Wide", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"Private", 0x12345, {9}},
      {u"Odd", REG_SZ, {0x41}},
  };
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Types");
  for (const Case& c : cases)
    ASSERT_EQ(regSetValue(key, c.name, c.type, c.data.data(), static_cast<uint32_t>(c.data.size())), 0u);
  // Reading starts only after all values are written, so a value that overwrote another one would
  // be noticed.
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.name));
    // Both start at 99, a value no row expects, so a call that left them untouched could not pass,
    // even where the expected type is REG_NONE, which is 0.
    uint32_t type = 99, error = 99;
    EXPECT_EQ(query(key, c.name, &type, &error), c.data);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(type, c.type);
  }
  uint32_t error = 0;
  query(key, u"Absent", nullptr, &error);
  EXPECT_EQ(error, error::kFileNotFound);
}

TEST_F(RegistryTest, BuffersThatAreTooSmallReportTheNeededSizeAndCopyNothing) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Sizes");
  ASSERT_EQ(setString(key, u"Name", u"abcdef"), 0u);  // 14 bytes
  HKEY child = create(key, u"ChildWithLongName");
  (void)child;

  uint32_t type = 0, size = 0;
  // Asking without a buffer is a success, not kMoreData. Six letters and the terminator at two
  // bytes each make 14.
  EXPECT_EQ(regQueryValue(key, u"Name", &type, nullptr, &size), 0u);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(type, REG_SZ);

  // The size comes back as 14 in each row: as the need when the buffer is too small, even by one
  // byte, and as the amount copied when 64 bytes were offered.
  struct Case {
    uint32_t bufferSize;
    uint32_t expectedError;
    uint32_t expectedSize;
  } cases[] = {{0, error::kMoreData, 14}, {13, error::kMoreData, 14}, {14, 0, 14}, {64, 0, 14}};
  for (const Case& c : cases) {
    uint8_t buffer[64];
    // The stored data begins with 0x61, the letter a, so a first byte that is still 0xAA shows
    // that no partial copy was made.
    std::memset(buffer, 0xAA, sizeof buffer);
    size = c.bufferSize;
    EXPECT_EQ(regQueryValue(key, u"Name", nullptr, buffer, &size), c.expectedError) << c.bufferSize;
    EXPECT_EQ(size, c.expectedSize);
    if (c.expectedError) {
      EXPECT_EQ(buffer[0], 0xAA) << "nothing copied";
    }
  }
  // The type variable serves only as some writable buffer here. A buffer without a size is refused
  // because its room is unknown.
  EXPECT_EQ(regQueryValue(key, u"Name", nullptr, &type, nullptr), error::kInvalidParameter);

  char16_t name[32];
  // ChildWithLongName has 17 letters and so needs 18 units. After the failure length still holds
  // 17, so a caller can't learn from it that one more is needed.
  uint32_t length = 17;  // no room for the terminator
  EXPECT_EQ(regEnumKey(key, 0, name, &length), error::kMoreData);
  EXPECT_EQ(length, 17u);
  length = 18;
  EXPECT_EQ(regEnumKey(key, 0, name, &length), 0u);
  EXPECT_EQ(std::u16string(name), u"ChildWithLongName");

  uint8_t data[8];
  // This time the name fits but the data does not, with 8 bytes offered for 14. Size and type are
  // filled in all the same, so the caller can retry with a larger buffer.
  length = std::size(name);
  size = sizeof data;
  type = 0;
  EXPECT_EQ(regEnumValue(key, 0, name, &length, &type, data, &size), error::kMoreData);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(type, REG_SZ);
  // Now the name is what doesn't fit: the four letters of Name need a fifth unit for the
  // terminator. The data size is still reported, although the call fails.
  length = 4;
  size = 0;
  EXPECT_EQ(regEnumValue(key, 0, name, &length, nullptr, nullptr, &size), error::kMoreData);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(size, 14u);
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrderAndOverwritingKeepsThePlace) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Order");
  for (const char16_t* name : {u"zeta", u"Alpha", u"mid"}) {
    HKEY child = create(key, name);
    (void)child;
    ASSERT_EQ(setDword(key, name, 1), 0u);
  }
  // The new spelling neither moves the value nor renames it, as the list below still starts with
  // zeta.
  ASSERT_EQ(setDword(key, u"ZETA", 2), 0u);  // overwrite
  EXPECT_EQ(valueNames(key), (std::vector<std::u16string>{u"zeta", u"Alpha", u"mid"}));
  EXPECT_EQ(subkeyNames(key), (std::vector<std::u16string>{u"zeta", u"Alpha", u"mid"}));

  ASSERT_EQ(regDeleteValue(key, u"alpha"), 0u);
  ASSERT_EQ(setDword(key, u"Alpha", 3), 0u);  // deleted and made again: now last
  ASSERT_EQ(regDeleteKey(key, u"ALPHA"), 0u);
  // The old spelling went away with the deleted key, so the new key is listed in lower case and at
  // the end.
  HKEY again = create(key, u"alpha");
  (void)again;
  EXPECT_EQ(valueNames(key), (std::vector<std::u16string>{u"zeta", u"mid", u"Alpha"}));
  EXPECT_EQ(subkeyNames(key), (std::vector<std::u16string>{u"zeta", u"mid", u"alpha"}));

  char16_t name[8];
  uint32_t length = std::size(name);
  // Three entries have the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(regEnumKey(key, 3, name, &length), error::kNoMoreItems);
  EXPECT_EQ(regEnumValue(key, 3, name, &length, nullptr, nullptr, nullptr), error::kNoMoreItems);
}

TEST_F(RegistryTest, KeyInformationCountsAndMeasuresLikeTheOriginal) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Info");
  RegKeyInfo info;
  ASSERT_EQ(regQueryInfoKey(key, &info), 0u);
  EXPECT_EQ(info.subKeyCount, 0u);
  EXPECT_EQ(info.valueCount, 0u);
  EXPECT_EQ(info.maxSubKeyLength, 0u);

  create(key, u"ab");
  // Four letters are four UTF-16 units but eight bytes in UTF-8. The maximum of 4 expected below
  // shows that lengths are counted in UTF-16 units.
  create(key, u"\u00E9\u00E9\u00E9\u00E9");
  create(key, u"ab\\deeper\\still");  // grandchildren are not counted
  ASSERT_EQ(setString(key, u"x", u"0123456789"), 0u);  // 22 bytes
  ASSERT_EQ(setDword(key, u"longest", 1), 0u);
  ASSERT_EQ(regQueryInfoKey(key, &info), 0u);
  EXPECT_EQ(info.subKeyCount, 2u);
  EXPECT_EQ(info.maxSubKeyLength, 4u);
  EXPECT_EQ(info.valueCount, 2u);
  // The two maxima are taken independently. The longest name, with 7 units, belongs to the
  // four-byte number, while the 22 bytes belong to the value x.
  EXPECT_EQ(info.maxValueNameLength, 7u);
  EXPECT_EQ(info.maxValueLength, 22u);
}

TEST_F(RegistryTest, DeletingAKeyWithSubkeysIsRefusedButATreeDeleteRemovesTheBranch) {
  HKEY top = create(HKEY_LOCAL_MACHINE, u"Software\\Branch");
  HKEY leaf = create(top, u"Mid\\Leaf");
  ASSERT_EQ(setDword(leaf, u"V", 1), 0u);
  ASSERT_EQ(setDword(top, u"TopValue", 1), 0u);

  // A plain delete takes only a key without subkeys, so Mid is refused until Leaf is gone and
  // accepted right after.
  EXPECT_EQ(regDeleteKey(top, u"Mid"), error::kAccessDenied);
  EXPECT_EQ(regDeleteKey(top, u"Mid\\Leaf"), 0u);
  EXPECT_EQ(regDeleteKey(top, u"Mid"), 0u);
  EXPECT_EQ(regDeleteKey(top, u"Mid"), error::kFileNotFound);

  create(top, u"A\\B\\C");
  create(top, u"D");
  // Null subkey: everything below goes, the key itself stays.
  EXPECT_EQ(regDeleteTree(top, nullptr), 0u);
  // The values go along with the subkeys: TopValue was set above and is no longer there.
  EXPECT_TRUE(subkeyNames(top).empty());
  EXPECT_TRUE(valueNames(top).empty());
  HKEY stillThere = open(HKEY_LOCAL_MACHINE, u"Software\\Branch");
  (void)stillThere;

  // The handle top still works because the key was emptied and not deleted.
  create(top, u"A\\B\\C");
  EXPECT_EQ(regDeleteTree(HKEY_LOCAL_MACHINE, u"Software\\Branch"), 0u);
  HKEY gone = nullptr;
  EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Branch", &gone), error::kFileNotFound);
  EXPECT_EQ(regDeleteTree(HKEY_LOCAL_MACHINE, u"Software\\Branch"), error::kFileNotFound);
}

TEST_F(RegistryTest, TheRootsAndTheClassesKeyCannotBeDeleted) {
  create(HKEY_CLASSES_ROOT, u"Some.ProgID");
  create(HKEY_LOCAL_MACHINE, u"Software\\Vendor");
  create(HKEY_LOCAL_MACHINE, u"System\\Settings");
  // An empty subkey names the parent itself, so these rows cover both roots, the classes root and
  // the fixed keys Software and Classes.
  struct Case {
    HKEY parent;
    const char16_t* subkey;
  } refused[] = {{HKEY_LOCAL_MACHINE, u"Software"},
                 {HKEY_LOCAL_MACHINE, u"Software\\Classes"},
                 {HKEY_CLASSES_ROOT, u""},
                 {HKEY_LOCAL_MACHINE, u""},
                 {HKEY_CURRENT_USER, u""}};
  for (const Case& c : refused) {
    EXPECT_EQ(regDeleteKey(c.parent, c.subkey), error::kAccessDenied) << utf16ToUtf8(c.subkey);
    // Rows with an empty subkey are left out here, because a tree delete without a subkey is the
    // call for emptying a key rather than removing it.
    if (*c.subkey) {
      EXPECT_EQ(regDeleteTree(c.parent, c.subkey), error::kAccessDenied) << utf16ToUtf8(c.subkey);
    }
  }

  // Emptying the whole machine tree keeps the fixed keys and drops the rest.
  ASSERT_EQ(regDeleteTree(HKEY_LOCAL_MACHINE, nullptr), 0u);
  // System was an ordinary key and is gone with its branch. Software stays because it is fixed,
  // but below it only Classes is left.
  EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE), (std::vector<std::u16string>{u"Software"}));
  HKEY software = open(HKEY_LOCAL_MACHINE, u"Software");
  EXPECT_EQ(subkeyNames(software), (std::vector<std::u16string>{u"Classes"}));
  // Classes itself was kept, yet its contents were not: Some.ProgID is gone.
  EXPECT_TRUE(subkeyNames(HKEY_CLASSES_ROOT).empty());
}

TEST_F(RegistryTest, HandlesOfDeletedKeysReportKeyDeleted) {
  HKEY victim = create(HKEY_LOCAL_MACHINE, u"Software\\Victim");
  ASSERT_EQ(setDword(victim, u"V", 1), 0u);
  HKEY child = create(victim, u"Child");

  // Deleted by another process.
  ASSERT_EQ(test::runInChild([] { return static_cast<int>(regDeleteTree(HKEY_LOCAL_MACHINE, u"Software\\Victim")); }),
            0);

  uint32_t value = 0, size = sizeof value;
  char16_t name[16];
  uint32_t length = std::size(name);
  RegKeyInfo info;
  HKEY sub = nullptr;
  // The deletion happened in another process, so this one has to find out from the database. The
  // child key counts as well, since it went with the branch. Each call must report the deletion
  // before anything else: deleting a value, for example, must not answer that the value was not
  // found.
  for (HKEY handle : {victim, child}) {
    EXPECT_EQ(regQueryValue(handle, u"V", nullptr, &value, &size), error::kKeyDeleted);
    EXPECT_EQ(setDword(handle, u"V", 2), error::kKeyDeleted);
    EXPECT_EQ(regDeleteValue(handle, u"V"), error::kKeyDeleted);
    EXPECT_EQ(regEnumKey(handle, 0, name, &length), error::kKeyDeleted);
    EXPECT_EQ(regEnumValue(handle, 0, name, &length, nullptr, nullptr, nullptr), error::kKeyDeleted);
    EXPECT_EQ(regQueryInfoKey(handle, &info), error::kKeyDeleted);
    EXPECT_EQ(regCreateKey(handle, u"New", &sub), error::kKeyDeleted);
    EXPECT_EQ(regOpenKey(handle, u"Child", &sub), error::kKeyDeleted);
    EXPECT_EQ(regOpenKey(handle, nullptr, &sub), error::kKeyDeleted);
  }
  // A key made again under the same name is a different key.
  create(HKEY_LOCAL_MACHINE, u"Software\\Victim");
  EXPECT_EQ(regQueryValue(victim, u"V", nullptr, &value, &size), error::kKeyDeleted);
}

TEST_F(RegistryTest, ClosedAndUnknownHandlesAreInvalid) {
  HKEY key = nullptr;
  ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Closed", &key), 0u);
  ASSERT_EQ(regCloseKey(key), 0u);
  uint32_t size = 0;
  EXPECT_EQ(regQueryValue(key, u"V", nullptr, nullptr, &size), error::kInvalidHandle);
  EXPECT_EQ(regCloseKey(key), error::kInvalidHandle);
  EXPECT_EQ(regQueryValue(nullptr, u"V", nullptr, nullptr, &size), error::kInvalidHandle);
  EXPECT_EQ(regCloseKey(HKEY_LOCAL_MACHINE), 0u);  // the roots ignore closing
  // The key still exists, so this opens it again. If the number were reused, the stale handle
  // above would reach the key without an error.
  HKEY next = create(HKEY_LOCAL_MACHINE, u"Software\\Closed");
  EXPECT_NE(next, key) << "handle numbers are never reused";
}

TEST_F(RegistryTest, ParameterChecks) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Params");
  const std::u16string longest(kMaxValueNameLength, u'v');
  const std::u16string tooLong(kMaxValueNameLength + 1, u'v');
  EXPECT_EQ(setDword(key, longest.c_str(), 1), 0u);
  EXPECT_EQ(setDword(key, tooLong.c_str(), 1), error::kInvalidParameter);
  // Null data is an error when a size is given with it, but a size of 0 makes it an ordinary empty
  // value.
  EXPECT_EQ(regSetValue(key, u"x", REG_BINARY, nullptr, 4), error::kInvalidParameter);
  EXPECT_EQ(regSetValue(key, u"x", REG_BINARY, nullptr, 0), 0u);
  EXPECT_EQ(regOpenKey(key, u"x", nullptr), error::kInvalidParameter);
  EXPECT_EQ(regDeleteKey(key, nullptr), error::kInvalidParameter);
  EXPECT_EQ(regDeleteValue(key, u"absent"), error::kFileNotFound);
  EXPECT_EQ(regFlushKey(key), 0u);
  RegKeyInfo info;
  ASSERT_EQ(regQueryInfoKey(key, &info), 0u);
  // The refused name was one unit longer, so a trace of it would show up here as a larger maximum.
  EXPECT_EQ(info.maxValueNameLength, kMaxValueNameLength);
}

TEST_F(RegistryTest, DataTooLargeToKeepIsRefusedAsAnInvalidParameter) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Large");
  ASSERT_EQ(setDword(key, u"Kept", 7), 0u);
  // Address space for the largest size, readable and never touched: the
  // sizes are refused before a byte is read. The smallest is one past the
  // database's own length limit.
  sqlite3* probe = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &probe), SQLITE_OK);
  const auto lengthLimit = static_cast<uint32_t>(sqlite3_limit(probe, SQLITE_LIMIT_LENGTH, -1));
  sqlite3_close(probe);
  const size_t span = 0xFFFFFFFFu;
  void* data = ::mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(data, MAP_FAILED);
  // The middle sizes lie on either side of the signed 32-bit range: 0x7FFFFFFF is its largest
  // value, and 0x80000000 would turn negative if it were converted to an int. 0xFFFFFFFF would
  // become -1.
  const uint32_t sizes[] = {lengthLimit + 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  for (uint32_t size : sizes) {
    SCOPED_TRACE(size);
    EXPECT_EQ(regSetValue(key, u"Big", REG_BINARY, data, size), error::kInvalidParameter);
    // Overwriting must fail as cleanly as creating. The old number 7, stored as the bytes 7 0 0 0,
    // and its type have to survive each attempt.
    EXPECT_EQ(regSetValue(key, u"Kept", REG_BINARY, data, size), error::kInvalidParameter);
    uint32_t error = 0;
    query(key, u"Big", nullptr, &error);
    EXPECT_EQ(error, error::kFileNotFound);
    uint32_t type = 0;
    EXPECT_EQ(query(key, u"Kept", &type), Bytes({7, 0, 0, 0}));
    EXPECT_EQ(type, REG_DWORD);
  }
  ::munmap(data, span);
}

TEST_F(RegistryTest, TransactionsCommitAllOrNothing) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Tx");
  {
    // A transaction that goes out of scope without a commit is rolled back. One opened inside
    // another is a savepoint, so it can be dropped or kept without ending the outer one.
    RegistryTransaction transaction;
    ASSERT_EQ(transaction.status(), 0u);
    ASSERT_EQ(setDword(key, u"Kept1", 1), 0u);
    // A failing call undoes only itself.
    EXPECT_EQ(regDeleteKey(HKEY_LOCAL_MACHINE, u"Software"), error::kAccessDenied);
    ASSERT_EQ(setDword(key, u"Kept2", 2), 0u);
    {
      RegistryTransaction inner;
      ASSERT_EQ(setDword(key, u"InnerDropped", 3), 0u);
    }  // rolled back: the savepoint only
    {
      RegistryTransaction inner;
      ASSERT_EQ(setDword(key, u"InnerKept", 4), 0u);
      EXPECT_EQ(inner.commit(), 0u);
    }
    // Other processes do not see the work before the commit.
    EXPECT_EQ(test::runInChild([] {
                // The child gets its own handle and must find the key, which was made before the
                // transaction, but not Kept1, which was written inside it.
                HKEY k = nullptr;
                if (regOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Tx", &k)) return 1;
                uint32_t size = 0;
                return regQueryValue(k, u"Kept1", nullptr, nullptr, &size) == error::kFileNotFound ? 0 : 2;
              }),
              0);
    EXPECT_EQ(transaction.commit(), 0u);
  }
  EXPECT_EQ(valueNames(key), (std::vector<std::u16string>{u"Kept1", u"Kept2", u"InnerKept"}));
  {
    // This one is never committed, so leaving the scope undoes the new key, the new value and the
    // deletion together. Kept1 even comes back in its old place at the front.
    RegistryTransaction transaction;
    HKEY made = nullptr;
    ASSERT_EQ(regCreateKey(key, u"Dropped", &made), 0u);
    ASSERT_EQ(setDword(key, u"Dropped", 1), 0u);
    ASSERT_EQ(regDeleteValue(key, u"Kept1"), 0u);
    regCloseKey(made);
  }
  EXPECT_EQ(valueNames(key), (std::vector<std::u16string>{u"Kept1", u"Kept2", u"InnerKept"}));
  EXPECT_TRUE(subkeyNames(key).empty());
}

TEST_F(RegistryTest, DatabaseIsPrivateVersionedAndWriteAhead) {
  // Gives the registry something to write, so that the database file exists before it is
  // inspected.
  create(HKEY_LOCAL_MACHINE, u"Software\\Touch");
  struct stat info {};
  ASSERT_EQ(::stat(registryDatabasePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  sqlite3* db = nullptr;
  // A separate connection sees only what is stored in the file. Both the version number and
  // write-ahead mode are recorded there, so they don't depend on the connection that set them.
  ASSERT_EQ(sqlite3_open_v2(registryDatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto pragma = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string result;
    // If preparing or stepping fails, the result stays empty and can't equal the expected text.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // The column text belongs to the statement and ends with it, so it has to be copied into
    // result first.
    sqlite3_finalize(stmt);
    return result;
  };
  EXPECT_EQ(pragma("PRAGMA user_version"), "1");
  EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
  sqlite3_close(db);
}

TEST_F(RegistryTest, ADatabaseFromANewerRuntimeIsRefused) {
  create(HKEY_LOCAL_MACHINE, u"Software\\Touch");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(registryDatabasePath().c_str(), &db), SQLITE_OK);
  // The test above expects version 1, so 99 stands for a later format.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // A fresh process opens its own connection and must not use the file.
  EXPECT_EQ(test::runInChild([] {
              HKEY key = nullptr;
              return regOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Touch", &key) == error::kBadDatabase ? 0 : 1;
            }),
            0);
}

// The id of HKEY_CURRENT_USER in the file.
constexpr long long kCurrentUserId = 2;

// "k\k\...\k", `levels` names.
std::u16string chainPath(size_t levels) {
  std::u16string path;
  for (size_t i = 0; i < levels; ++i) path += i ? u"\\k" : u"k";
  return path;
}

TEST_F(RegistryTest, KeysMoreThan512LevelsDownAreRefused) {
  HKEY deep = create(HKEY_LOCAL_MACHINE, chainPath(500).c_str());
  // The limit counts from the root, whatever handle the path starts at. From deep, 500 + 12 = 512
  // is allowed and 513 is not. The classes root is itself two levels down, so 510 + 2 = 512 is the
  // most it can take.
  const struct {
    const char* what;
    HKEY parent;
    size_t levels;
    uint32_t expected;
  } cases[] = {
      {"512 levels from the root", HKEY_LOCAL_MACHINE, 512, error::kSuccess},
      {"513 levels from the root", HKEY_LOCAL_MACHINE, 513, error::kInvalidParameter},
      {"20000 levels from the root", HKEY_CURRENT_USER, 20000, error::kInvalidParameter},
      {"12 below a key 500 levels down", deep, 12, error::kSuccess},
      {"13 below a key 500 levels down", deep, 13, error::kInvalidParameter},
      // HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes.
      {"510 levels below the classes root", HKEY_CLASSES_ROOT, 510, error::kSuccess},
      {"511 levels below the classes root", HKEY_CLASSES_ROOT, 511, error::kInvalidParameter},
  };
  char16_t last = u'a';
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The letter joins the last name instead of adding a level: chainPath(2) with an a gives k\ka,
    // still two levels. Rows may share the keys above it.
    const std::u16string path = chainPath(c.levels) + last++;  // the last key is always new
    HKEY key = nullptr;
    EXPECT_EQ(regCreateKey(c.parent, path.c_str(), &key), c.expected);
    regCloseKey(key);
    if (c.expected != error::kSuccess) {
      // Opening doesn't report a depth error of its own; the path is simply not there.
      EXPECT_EQ(regOpenKey(c.parent, path.c_str(), &key), error::kFileNotFound) << "nothing of the path is made";
      EXPECT_EQ(regCreateKey(c.parent, u"Ok", &key), error::kSuccess) << "the call undid only itself";
      regCloseKey(key);
    }
  }
  // Keys that already exist open whatever their depth, and nothing more is
  // made below them.
  test::addKeyChain(kCurrentUserId, 600);
  HKEY existing = nullptr;
  // The first call finds all 600 levels and makes nothing, so it succeeds. The second would have
  // to make level 601 and is refused.
  EXPECT_EQ(regCreateKey(HKEY_CURRENT_USER, chainPath(600).c_str(), &existing), error::kSuccess);
  HKEY below = nullptr;
  EXPECT_EQ(regCreateKey(existing, u"more", &below), error::kInvalidParameter);
  regCloseKey(existing);
}

// The fixed keys are where every walk down the tree starts; a file that has
// them anywhere else (a key its own ancestor, round and round) is damaged,
// and no process uses it.
TEST_F(RegistryTest, AFileWhoseFixedKeysAreMovedIsDamaged) {
  create(HKEY_LOCAL_MACHINE, u"Software\\A\\B");
  // Ids 1 and 2 are the roots and have parent 0; 3 is Software under 1, and 4 is Classes under 3.
  // The first row puts 1 under B, so a walk up from B goes through A, 3 and 1 and arrives at B
  // again. The fourth makes no circle but still has Classes in the wrong place.
  const struct {
    const char* damage;
    const char* repair;
  } cases[] = {
      {"UPDATE keys SET parent = (SELECT id FROM keys WHERE folded = 'B') WHERE id = 1",
       "UPDATE keys SET parent = 0 WHERE id = 1"},
      {"UPDATE keys SET parent = 2 WHERE id = 2", "UPDATE keys SET parent = 0 WHERE id = 2"},
      {"UPDATE keys SET parent = 4 WHERE id = 3", "UPDATE keys SET parent = 1 WHERE id = 3"},
      {"UPDATE keys SET parent = (SELECT id FROM keys WHERE folded = 'A') WHERE id = 4",
       "UPDATE keys SET parent = 3 WHERE id = 4"},
      // 0 stands for "no parent": a key with that id would have the roots below it.
      {"INSERT INTO keys(id, parent, name, folded) VALUES(0, 1, 'Zero', 'ZERO')", "DELETE FROM keys WHERE id = 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    test::editRegistryFile(c.damage);
    EXPECT_EQ(test::runInChild([] {
                HKEY key = nullptr;
                // The current user's root is opened although most rows leave it alone: one
                // misplaced key makes the whole file unusable, not just its own branch.
                return regOpenKey(HKEY_CURRENT_USER, nullptr, &key) == error::kBadDatabase ? 0 : 1;
              }),
              0);
    // The repair undoes this row's damage before the next begins. Opening the full path in another
    // child shows that the refusal left the keys intact.
    test::editRegistryFile(c.repair);
    EXPECT_EQ(test::runInChild([] {
                HKEY key = nullptr;
                return regOpenKey(HKEY_LOCAL_MACHINE, u"Software\\A\\B", &key) == error::kSuccess ? 0 : 1;
              }),
              0);
  }
}

}  // namespace
}  // namespace kvx::platform
