/*
 * Checks key path parsing, the .reg reader and the .reg writer on data held in memory, without
 * opening a registry key. Reader tests pass file bytes to parseRegFile and compare sections,
 * values and line numbers, or the reported error. Writer tests build a RegFile by hand, look for
 * exact pieces of the output and, where the format allows it, parse that output again to compare
 * its content. The tests build their own input and do not depend on each other's order.
 */
#include "kvx/regfile/reg_file.h"

#include <gtest/gtest.h>

#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"

namespace kvx::regfile {
namespace {

using platform::REG_BINARY;
using platform::REG_DWORD;
using platform::REG_EXPAND_SZ;
using platform::REG_MULTI_SZ;
using platform::REG_SZ;
using Bytes = std::vector<uint8_t>;

const platform::CodePage& cp1252() { return *platform::CodePage::find(1252); }

// Builds the stored form of a text value: low byte first, with a two-byte terminator, so u"x"
// gives 78 00 00 00. The view carries its length, so zero units inside the text are kept, which
// the list cases rely on.
Bytes utf16(std::u16string_view text) {
  Bytes bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Unlike utf16(), this puts the byte order mark FF FE in front and adds no terminator, as the
// result stands for a whole file. Callers that search for a piece of a file cut the mark off with
// substr(2).
std::string utf16FileBytes(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// A parse error is recorded with its line and message, and an empty file is returned. ADD_FAILURE
// is used because gtest's ASSERT macros work only in functions that return void.
RegFile parseOk(std::string_view text) {
  auto parsed = parseRegFile(text, cp1252());
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    ADD_FAILURE() << "line " << error->line << ": " << error->message;
    return {};
  }
  return std::get<RegFile>(parsed);
}

// Content equality: what the file does, not where it said it.
void expectSameContent(const RegFile& a, const RegFile& b) {
  // The sizes are asserted before anything is indexed. A failed ASSERT leaves only this helper, so
  // the calling test goes on.
  ASSERT_EQ(a.sections.size(), b.sections.size());
  for (size_t s = 0; s < a.sections.size(); ++s) {
    const KeySection &x = a.sections[s], &y = b.sections[s];
    EXPECT_EQ(x.key, y.key);
    EXPECT_EQ(x.remove, y.remove);
    ASSERT_EQ(x.values.size(), y.values.size());
    for (size_t v = 0; v < x.values.size(); ++v) {
      EXPECT_EQ(x.values[v].name, y.values[v].name);
      EXPECT_EQ(x.values[v].remove, y.values[v].remove);
      EXPECT_EQ(x.values[v].type, y.values[v].type);
      EXPECT_EQ(x.values[v].data, y.values[v].data);
    }
  }
}

// Roots are accepted in long and short form and in any case, but must match as a whole: HKLMX is
// not HKLM with something after it. One trailing backslash is dropped, while two in a row are
// refused both inside the path and at its end. The name of 256 characters is one over the limit of
// 255.
TEST(RegFileKeyPath, RootsInLongAndShortFormsAndBadPaths) {
  struct Case {
    std::u16string text;
    std::optional<KeyPath> expected;
  } cases[] = {
      {u"HKEY_LOCAL_MACHINE\\Software\\X", KeyPath{Root::LocalMachine, u"Software\\X"}},
      {u"hklm\\Software\\X\\", KeyPath{Root::LocalMachine, u"Software\\X"}},
      {u"HKCU", KeyPath{Root::CurrentUser, u""}},
      {u"HKEY_CLASSES_ROOT\\Velmora.IPC", KeyPath{Root::ClassesRoot, u"Velmora.IPC"}},
      {u"HKCR\\", KeyPath{Root::ClassesRoot, u""}},
      {u"HKEY_USERS\\X", std::nullopt},
      {u"HKLMX\\Software", std::nullopt},
      {u"HKLM\\a\\\\b", std::nullopt},
      {u"HKLM\\a\\\\", std::nullopt},
      {u"HKLM\\" + std::u16string(256, u'k'), std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseKeyPath(c.text), c.expected) << platform::utf16ToUtf8(c.text);
}

// One file mixes the kinds of line the reader must know, with CR LF and bare LF endings, blanks
// around the equals sign and a keyword in capitals. Deletions appear in both forms, a minus in
// front of a key and a minus as a value's data.
TEST(RegFileReader, ReadsEveryKindOfLine) {
  RegFile file = parseOk(
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\EventLog]\r\n"
      "@=\"default \\\"quoted\\\" C:\\\\path\"\r\n"
      "\"QueueSize\"=dword:00000190\r\n"
      "\"Short\"=DWORD:1f\r\n"
      "\"Blob\"=hex:01,02,\\\r\n"
      "  ff\r\n"
      "\"Empty\"=hex:\r\n"
      "\"Wide\"=hex(b):01,00,00,00,00,00,00,00\r\n"
      "\"Spaced\" = \"x\"  \r\n"
      "\"Gone\"=-\r\n"
      "\r\n"
      "[-HKCU\\Old]\n"
      "[HKCR\\Velmora.IPC]\n");
  // The checks below index three sections, so a wrong count must end the test here.
  ASSERT_EQ(file.sections.size(), 3u);
  const KeySection& eventLog = file.sections[0];
  EXPECT_EQ(eventLog.line, 4);
  EXPECT_EQ(eventLog.key, (KeyPath{Root::LocalMachine, u"Software\\Velmora\\EventLog"}));
  struct Expected {
    std::u16string name;
    bool remove;
    // The number in hex(N) is itself hexadecimal, so hex(b) is expected as type 11. A deleted
    // value keeps type 0 and no data.
    uint32_t type;
    // Number data is expected low byte first: dword:00000190 becomes 90 01 00 00, and the short
    // form 1f is filled up to four bytes.
    Bytes data;
    int line;
  } expected[] = {
      {u"", false, REG_SZ, utf16(u"default \"quoted\" C:\\path"), 5},
      {u"QueueSize", false, REG_DWORD, {0x90, 0x01, 0, 0}, 6},
      {u"Short", false, REG_DWORD, {0x1f, 0, 0, 0}, 7},
      {u"Blob", false, REG_BINARY, {1, 2, 0xff}, 8},
      {u"Empty", false, REG_BINARY, {}, 10},
      {u"Wide", false, 11, {1, 0, 0, 0, 0, 0, 0, 0}, 11},
      {u"Spaced", false, REG_SZ, utf16(u"x"), 12},
      {u"Gone", true, 0, {}, 13},
  };
  ASSERT_EQ(eventLog.values.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    // Adds the index of the value to the failure messages, as the comparisons below look alike for
    // all entries.
    SCOPED_TRACE(i);
    EXPECT_EQ(eventLog.values[i].name, expected[i].name);
    EXPECT_EQ(eventLog.values[i].remove, expected[i].remove);
    EXPECT_EQ(eventLog.values[i].type, expected[i].type);
    EXPECT_EQ(eventLog.values[i].data, expected[i].data);
    EXPECT_EQ(eventLog.values[i].line, expected[i].line);
  }
  EXPECT_TRUE(file.sections[1].remove);
  EXPECT_EQ(file.sections[1].line, 15);
  EXPECT_EQ(file.sections[1].key, (KeyPath{Root::CurrentUser, u"Old"}));
  EXPECT_EQ(file.sections[2].key, (KeyPath{Root::ClassesRoot, u"Velmora.IPC"}));
}

// The texts are cut down to a header, a key and one faulty line where possible, so that the
// expected line is easy to count: header 1, key 2, value 3. The long name has 16384 characters,
// one more than the limit in its message, and comes after two blank lines to show that they count
// too. The last text has a single byte after its byte order mark, half a UTF-16 unit.
TEST(RegFileReader, FaultsAreReportedWithTheirLine) {
  struct Case {
    std::string text;
    int line;
    // Only a part of the message is compared, so its other words can change without breaking the
    // test.
    std::string fragment;
  } cases[] = {
      {"", 1, "empty file"},
      {"REGEDIT5\n[HKLM\\X]\n", 1, "first line"},
      {"REGEDIT4\n\"a\"=\"b\"\n", 2, "outside a [key]"},
      {"REGEDIT4\n[HKLM\\X\n", 2, "end with ']'"},
      {"REGEDIT4\n[HKEY_USERS\\X]\n", 2, "bad key"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"\"b\"\n", 3, "expected '='"},
      {"REGEDIT4\n[HKLM\\X]\n\"a=\"b\"\n", 3, "expected '='"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=\"b\n", 3, "missing closing quote"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=\"C:\\path\"\n", 3, "unknown escape"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=\"b\" c\n", 3, "after the closing quote"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=dword:123456789\n", 3, "bad dword"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=dword:-1\n", 3, "bad dword"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=hex:1,xz\n", 3, "bad byte"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=hex:01,,02\n", 3, "bad byte"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=hex(2:00\n", 3, "bad hex(N)"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=hex(123456789):00\n", 3, "bad hex(N)"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=hex:01,\\", 3, "past the end"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=hex:01,\\\n", 3, "bad byte"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=hex:01,\\\n  02,\\\n  zz\n", 3, "bad byte"},
      {"REGEDIT4\n[HKLM\\X]\n\"a\"=string\n", 3, "unknown value data"},
      {"REGEDIT4\n[HKLM\\X]\nname=1\n", 3, "expected a [key] line"},
      {"REGEDIT4\n[-HKLM\\X]\n\"a\"=\"b\"\n", 3, "deletes"},
      {"REGEDIT4\r\n[HKLM\\X]\r\n\r\n\r\n\"" + std::string(16384, 'n') + "\"=\"b\"\r\n", 5, "16383"},
      {"\xFF\xFE\x52", 1, "odd number"},
  };
  for (const Case& c : cases) {
    auto parsed = parseRegFile(c.text, cp1252());
    const ParseError* error = std::get_if<ParseError>(&parsed);
    // Ends the test before the null pointer is used below; the remaining cases are then not run.
    ASSERT_NE(error, nullptr) << c.text.substr(0, 60);
    EXPECT_EQ(error->line, c.line) << c.text.substr(0, 60);
    EXPECT_NE(error->message.find(c.fragment), std::string::npos) << error->message;
  }
}

// The same content must come out of UTF-16 and of UTF-8 with or without a byte order mark,
// although code page 1252 is passed in for all of them. REGEDIT4 text, in contrast, is decoded
// with that page.
TEST(RegFileReader, EncodingsAndTheOldHeader) {
  const std::u16string text5 = u"Windows Registry Editor Version 5.00\r\n[HKLM\\Caf\u00E9]\r\n\"\u65E5\"=\"\u00FC\"\r\n";
  RegFile fromUtf16 = parseOk(utf16FileBytes(text5));
  RegFile fromUtf8 = parseOk(platform::utf16ToUtf8(text5));
  RegFile fromUtf8Bom = parseOk("\xEF\xBB\xBF" + platform::utf16ToUtf8(text5));
  for (const RegFile* file : {&fromUtf16, &fromUtf8, &fromUtf8Bom}) {
    ASSERT_EQ(file->sections.size(), 1u);
    EXPECT_EQ(file->sections[0].key.subkey, u"Caf\u00E9");
    ASSERT_EQ(file->sections[0].values.size(), 1u);
    EXPECT_EQ(file->sections[0].values[0].name, u"\u65E5");
    EXPECT_EQ(file->sections[0].values[0].data, utf16(u"\u00FC"));
  }
  // An old file in the ANSI page: its strings and its hex(2)/hex(7) bytes are
  // ANSI text, stored as UTF-16.
  RegFile old = parseOk(
      "REGEDIT4\r\n[HKLM\\X]\r\n\"Name\"=\"caf\xE9\"\r\n\"Path\"=hex(2):25,41,25,e9,00\r\n"
      "\"List\"=hex(7):61,00,62,00,00\r\n\"Raw\"=hex:e9\r\n");
  // The four values are indexed below in the order in which the file gives them.
  ASSERT_EQ(old.sections[0].values.size(), 4u);
  EXPECT_EQ(old.sections[0].values[0].data, utf16(u"caf\u00E9"));
  // The five ANSI bytes 25 41 25 E9 00 become five UTF-16 units; the last is the terminator that
  // utf16() adds on the expected side.
  EXPECT_EQ(old.sections[0].values[1].data, utf16(u"%A%\u00E9"));
  // The explicit length of 4 keeps the zeros inside the literal, which would otherwise end it
  // after the a. With the unit that utf16() adds, this gives a, 0, b, 0, 0, matching the five
  // bytes in the file.
  EXPECT_EQ(old.sections[0].values[2].data, utf16(std::u16string(u"a\0b\0", 4)));
  // Plain hex is binary data, not text, so E9 must stay one byte.
  EXPECT_EQ(old.sections[0].values[3].data, Bytes{0xE9});
  // In version 5 files they are UTF-16LE already and stay as they are.
  RegFile current = parseOk("Windows Registry Editor Version 5.00\n[HKLM\\X]\n\"P\"=hex(2):25,00,00,00\n");
  // These four bytes are already a percent sign and its terminator. Widening them as in the old
  // format would give eight.
  EXPECT_EQ(current.sections[0].values[0].data, (Bytes{0x25, 0, 0, 0}));
}

// The values cover both the short forms and the data that must fall back to hex. Exact pieces of
// the output are checked first; reading the whole back then shows that nothing was lost, including
// a character above U+FFFF, a list with inner zeros and a type number without a name.
TEST(RegFileWriter, WritesTheOriginalLayoutAndReadsBackTheSameContent) {
  RegFile file;
  KeySection key{0, KeyPath{Root::LocalMachine, u"Software\\Velmora\\\u65E5\u672C"}, false, {}};
  // Long enough to need more than one line as hex bytes, which brings the continuation backslash
  // into play.
  std::vector<uint8_t> longExpand = utf16(u"%STORAGE%\\Storage Card\\cabfiles\\something long enough to wrap");
  key.values = {
      {0, u"", false, REG_SZ, utf16(u"Gr\u00FC\u00DFe \"quoted\" back\\slash \U0001F600")},
      {0, u"Count", false, REG_DWORD, {0x1f, 0, 0, 0}},
      {0, u"Blob", false, REG_BINARY, {0, 1, 0xfe, 0xff}},
      {0, u"Empty", false, REG_BINARY, {}},
      {0, u"Path", false, REG_EXPAND_SZ, longExpand},
      {0, u"List", false, REG_MULTI_SZ, utf16(std::u16string(u"one\0two\0", 8))},
      {0, u"None", false, platform::REG_NONE, {}},
      {0, u"Qword", false, platform::REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0, u"Custom", false, 0x12345, {9}},
      // REG_SZ data that "text" could not carry exactly stays hex(1).
      {0, u"NoEnd", false, REG_SZ, {0x41, 0x00}},
      {0, u"TwoLines", false, REG_SZ, utf16(u"a\r\nb")},
      {0, u"Inner", false, REG_SZ, utf16(std::u16string(u"a\0b", 3))},
      {0, u"Odd", false, REG_SZ, {0x41}},
      {0, u"ShortDword", false, REG_DWORD, {1, 2}},
      {0, u"name \"with\" \\ and = ;", false, REG_SZ, utf16(u"")},
      {0, u"Removed", true, 0, {}},
  };
  file.sections.push_back(key);
  file.sections.push_back({0, KeyPath{Root::CurrentUser, u"Old"}, true, {}});
  file.sections.push_back({0, KeyPath{Root::ClassesRoot, u""}, false, {}});

  std::string utf8 = writeRegFile(file);
  EXPECT_TRUE(utf8.starts_with("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Velmora\\"));
  // The literal is split after \x9F because a hex escape takes all the hex digits that follow, and
  // the letter e is one.
  EXPECT_NE(utf8.find("\r\n@=\"Gr\xC3\xBC\xC3\x9F" "e \\\"quoted\\\" back\\\\slash \xF0\x9F\x98\x80\"\r\n"),
            std::string::npos);
  EXPECT_NE(utf8.find("\r\n\"Count\"=dword:0000001f\r\n"), std::string::npos);
  EXPECT_NE(utf8.find("\r\n\"Blob\"=hex:00,01,fe,ff\r\n"), std::string::npos);
  EXPECT_NE(utf8.find("\r\n\"Empty\"=hex:\r\n"), std::string::npos);
  // The first line holds 14 characters up to the colon, 21 bytes at 3 characters each and the
  // backslash, 78 in all; one more byte would make 81. The break may fall inside a UTF-16 unit, as
  // here between the 53 and 00 of an S.
  EXPECT_NE(utf8.find("\r\n\"Path\"=hex(2):25,00,53,00,54,00,4f,00,52,00,41,00,47,00,45,00,25,00,5c,00,53,\\\r\n  00,"),
            std::string::npos);
  EXPECT_NE(utf8.find("\r\n\"Qword\"=hex(b):01,02,03,04,05,06,07,08\r\n"), std::string::npos);
  // Quoted text gets a terminator when it is read, so "A" would come back as four bytes instead of
  // these two.
  EXPECT_NE(utf8.find("\r\n\"NoEnd\"=hex(1):41,00\r\n"), std::string::npos);
  EXPECT_NE(utf8.find("\r\n\"Removed\"=-\r\n"), std::string::npos);
  EXPECT_NE(utf8.find("\r\n[-HKEY_CURRENT_USER\\Old]\r\n"), std::string::npos);
  // Measures each line that ends in CR LF, in bytes and without the line end itself.
  for (size_t start = 0, end; (end = utf8.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_LE(end - start, 80u) << utf8.substr(start, end - start);

  expectSameContent(parseOk(utf8), file);
  std::string utf16Text = writeRegFile(file, Encoding::Utf16le);
  EXPECT_TRUE(utf16Text.starts_with("\xFF\xFEW\0i\0"));
  expectSameContent(parseOk(utf16Text), file);
}

// A line break in a name is refused in both encodings, whether the name is a key's or a value's. A
// lone surrogate has no UTF-8 form, but it can be written as a plain UTF-16 unit, so there only
// UTF-8 is refused.
TEST(RegFileWriter, RefusesNamesTheFormatCannotCarry) {
  struct Case {
    std::u16string keyName;
    std::u16string valueName;
    Encoding encoding;
    bool refused;
  } cases[] = {
      {u"ok", u"line\nbreak", Encoding::Utf8, true},
      {u"line\rbreak", u"ok", Encoding::Utf16le, true},
      {u"ok", std::u16string(1, char16_t(0xD800)), Encoding::Utf8, true},
      {u"ok", std::u16string(1, char16_t(0xD800)), Encoding::Utf16le, false},
  };
  for (const Case& c : cases) {
    RegFile file;
    file.sections.push_back({0, KeyPath{Root::LocalMachine, c.keyName}, false, {{0, c.valueName, false, REG_SZ, utf16(u"x")}}});
    if (c.refused) {
      EXPECT_THROW(writeRegFile(file, c.encoding), UnwritableName);
    } else {
      // Written, but not read back: import takes only names every encoding carries.
      auto parsed = parseRegFile(writeRegFile(file, c.encoding), cp1252());
      ASSERT_TRUE(std::holds_alternative<ParseError>(parsed));
      EXPECT_NE(std::get<ParseError>(parsed).message.find("unpaired surrogate"), std::string::npos);
    }
  }
}

// One name the text cannot carry costs only that name: its value, or its
// key with every key below it, is left out and reported; the rest is
// written as usual.
TEST(RegFileWriter, LeavesOutWhatTheTextCannotCarryAndGoesOn) {
  const std::u16string lone(1, char16_t(0xDC01));
  RegFile file;
  // The order matters. The key \Below follows the parent that is left out and must vanish without
  // a message of its own. LinesAlike merely starts with the same text, so it is no child of that
  // parent and needs its own message; a prefix test that ignored the backslash would miss it.
  file.sections = {
      {0, KeyPath{Root::LocalMachine, u"Software\\Before"}, false, {{0, u"v", false, REG_DWORD, {1, 0, 0, 0}}}},
      {0, KeyPath{Root::LocalMachine, u"Software\\Two\nLines"}, false, {{0, u"v", false, REG_DWORD, {2, 0, 0, 0}}}},
      {0, KeyPath{Root::LocalMachine, u"Software\\Two\nLines\\Below"}, false, {}},
      {0, KeyPath{Root::LocalMachine, u"Software\\Two\nLinesAlike"}, false, {}},
      {0,
       KeyPath{Root::LocalMachine, u"Software\\After"},
       false,
       {{0, u"a\rb", false, REG_SZ, utf16(u"x")},
        {0, u"lone" + lone, false, REG_SZ, utf16(u"y")},
        {0, u"kept", false, REG_SZ, utf16(u"z")}}},
      {0, KeyPath{Root::LocalMachine, u"Software\\Lone" + lone}, false, {}},
  };
  const struct {
    Encoding encoding;
    // Messages are expected in the order of the sections. Line breaks and lone surrogates appear
    // in them as escapes, so that a message stays on one line and can be printed.
    std::vector<std::string> skipped;
  } cases[] = {
      {Encoding::Utf8,
       {"left out HKEY_LOCAL_MACHINE\\Software\\Two\\nLines and every key below it: a name with a line break "
        "cannot be written to a .reg file",
        "left out HKEY_LOCAL_MACHINE\\Software\\Two\\nLinesAlike and every key below it: a name with a line "
        "break cannot be written to a .reg file",
        "left out the value \"a\\rb\" of HKEY_LOCAL_MACHINE\\Software\\After: a name with a line break cannot be "
        "written to a .reg file",
        "left out the value \"lone\\uDC01\" of HKEY_LOCAL_MACHINE\\Software\\After: a name with an unpaired "
        "surrogate cannot be written to a .reg file in UTF-8",
        "left out HKEY_LOCAL_MACHINE\\Software\\Lone\\uDC01 and every key below it: a name with an unpaired "
        "surrogate cannot be written to a .reg file in UTF-8"}},
      {Encoding::Utf16le,
       {"left out HKEY_LOCAL_MACHINE\\Software\\Two\\nLines and every key below it: a name with a line break "
        "cannot be written to a .reg file",
        "left out HKEY_LOCAL_MACHINE\\Software\\Two\\nLinesAlike and every key below it: a name with a line "
        "break cannot be written to a .reg file",
        "left out the value \"a\\rb\" of HKEY_LOCAL_MACHINE\\Software\\After: a name with a line break cannot be "
        "written to a .reg file"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding == Encoding::Utf8 ? "UTF-8" : "UTF-16");
    std::string text;
    std::vector<std::string> skipped;
    // Both callbacks hold references to `text` and `skipped`, which are declared before the writer
    // and so outlive it.
    RegFileWriter writer(
        c.encoding, [&](std::string_view bytes) { text += bytes; },
        [&](const std::string& message) { skipped.push_back(message); });
    for (const KeySection& section : file.sections) writer.write(section);
    // The output is examined only after finish().
    writer.finish();
    // Comparing the whole list also catches a message too many, such as one for the key below the
    // omitted parent.
    EXPECT_EQ(skipped, c.skipped);

    // Only what was written reads back (the UTF-16 file holds a name with a
    // lone surrogate, which import refuses; its key is checked by hand).
    RegFile expected;
    // Sections 0 and 4 are Before and After. Of After's three values only the third, `kept`, has a
    // name that UTF-8 output can carry.
    expected.sections = {file.sections[0], file.sections[4]};
    expected.sections[1].values = {file.sections[4].values[2]};
    if (c.encoding == Encoding::Utf8) {
      expectSameContent(parseOk(text), expected);
    } else {
      // In UTF-16 the key with the lone surrogate must be present. The search text loses its byte
      // order mark, which occurs only at the start of a file.
      EXPECT_NE(text.find(utf16FileBytes(u"[HKEY_LOCAL_MACHINE\\Software\\Lone" + lone + u"]").substr(2)),
                std::string::npos);
      // One search covers the three omitted keys, as their names all contain Two.
      EXPECT_EQ(text.find(utf16FileBytes(u"Two").substr(2)), std::string::npos);
    }
  }
}

// The reader refuses a lone surrogate in a key or value that would be created, even in UTF-16
// where the text itself can hold it. The same names are accepted in lines that delete, so such a
// key or value can still be named for removal.
TEST(RegFileReader, RefusesNamesNotEveryExportCouldWriteExceptInDeletions) {
  const std::u16string lone(1, char16_t(0xD800));
  const struct {
    std::u16string text;
    int line;  // 0: read
  } cases[] = {
      {u"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A" + lone + u"]\r\n", 2},
      {u"Windows Registry Editor Version 5.00\r\n[HKLM\\A]\r\n\"v" + lone + u"\"=dword:1\r\n", 3},
      {u"Windows Registry Editor Version 5.00\r\n[-HKEY_LOCAL_MACHINE\\A" + lone + u"]\r\n", 0},
      {u"Windows Registry Editor Version 5.00\r\n[HKLM\\A]\r\n\"v" + lone + u"\"=-\r\n", 0},
  };
  for (const auto& c : cases) {
    // The input has to be UTF-16, because UTF-8 has no form for the lone surrogate under test.
    auto parsed = parseRegFile(utf16FileBytes(c.text), cp1252());
    if (c.line == 0) {
      EXPECT_TRUE(std::holds_alternative<RegFile>(parsed));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed));
    EXPECT_EQ(std::get<ParseError>(parsed).line, c.line);
    EXPECT_NE(std::get<ParseError>(parsed).message.find("unpaired surrogate"), std::string::npos);
  }
}

}  // namespace
}  // namespace kvx::regfile
