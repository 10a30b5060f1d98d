/*
 * Tests the two steps that turn a message source file into a compiled-in table. readMessageFile
 * parses the text into messages sorted by code, or into errors that each carry a line number, and
 * tableSource writes such messages out as C++ source. Most parser tests put kHeader in front of
 * their own lines, so the expected line numbers include it. The faulty inputs sit in one table,
 * and each row becomes a test of its own.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "message_file.h"
#include "table_source.h"

namespace kvx::platform::msgc {
namespace {

constexpr const char* kHeader =
    "SeverityNames=(Success=0x0 Informational=0x1\n"
    "               Warning=0x2 Error=0x3)\n"
    "FacilityNames=(DeviceApi=0x191 EventLog=0x103:FACILITY_EVENT_LOG)\n"
    "LanguageNames=(English=0x409:MSG00409 German=0x407:MSG00407)\n"
    "MessageIdTypedef=DWORD\n";

TEST(MessageFile, ReadsCodesTextsAndNames) {
  // A code is built as severity << 30 | facility << 16 | id. Error is 3 and DeviceApi 0x191, so id
  // 0x10 gives 0xC1910010. Success with EventLog, 0x103, and id 0 gives 0x01030000, which sorts
  // first although it is written last.
  const MessageFile file = readMessageFile(std::string(kHeader) +
                                           "; a comment\n"
                                           "MessageId=0x10\r\n"
                                           "Severity=Error\n"
                                           "Facility=DeviceApi\n"
                                           "SymbolicName=NO_TEXT\n"
                                           "Language=English\n"
                                           "No text for %1!08X!.\n"
                                           "; not a comment inside a text\n"
                                           ".\n"
                                           "Language=German\n"
                                           "Kein Text f\xC3\xBCr %1!08X!.\n"
                                           ".\n"
                                           "\n"
                                           "messageid=\n"  // the facility's previous id + 1, severity and facility kept
                                           "language=english\n"
                                           "Next.%0\n"
                                           ".\n"
                                           "MessageId=0\n"
                                           "Severity=Success\n"
                                           "Facility=EventLog\n"
                                           "Language=English\n"
                                           "\xE2\x82\xAC \xF0\x9F\x98\x80\n"
                                           ".\n");
  ASSERT_TRUE(file.errors.empty()) << file.errors.front().line << ": " << file.errors.front().message;
  ASSERT_EQ(file.messages.size(), 3u);
  // Sorted by code.
  EXPECT_EQ(file.messages[0].code, 0x01030000u);
  // The euro sign's three UTF-8 bytes become one UTF-16 unit and the emoji's four become a
  // surrogate pair. Line ends come out as CR LF even though the source lines here end in LF.
  EXPECT_EQ(file.messages[0].text, u"\u20AC \U0001F600\r\n");
  EXPECT_EQ(file.messages[1].code, 0xC1910010u);
  EXPECT_EQ(file.messages[1].symbolicName, "NO_TEXT");
  EXPECT_EQ(file.messages[1].text, u"No text for %1!08X!.\r\n; not a comment inside a text\r\n");  // the first language's
  EXPECT_EQ(file.messages[1].line, 7u);
  EXPECT_EQ(file.messages[2].code, 0xC1910011u);
  // The %0 and the line end after it stay in the compiled text, just as inserts do.
  EXPECT_EQ(file.messages[2].text, u"Next.%0\r\n");
}

// An empty MessageId means the facility's last id plus one, and +4 means the last id plus four.
// DeviceApi thus gets 1, then 1 + 4 = 5, EventLog starts its own count at 1, and DeviceApi goes on
// with 6. The Facility line follows the MessageId line, so the id can't be settled until the
// facility is known.
TEST(MessageFile, RelativeIdsCountPerFacility) {
  const MessageFile file = readMessageFile(std::string(kHeader) +
                                           "MessageId=\nFacility=DeviceApi\nLanguage=English\na\n.\n"
                                           "MessageId=+4\nLanguage=English\nb\n.\n"
                                           "MessageId=\nFacility=EventLog\nLanguage=English\nc\n.\n"
                                           "MessageId=\nFacility=DeviceApi\nLanguage=English\nd\n.\n");
  ASSERT_TRUE(file.errors.empty()) << file.errors.front().message;
  std::vector<uint32_t> codes;
  for (const Message& message : file.messages) codes.push_back(message.code);
  EXPECT_EQ(codes, (std::vector<uint32_t>{0x01030001, 0x01910001, 0x01910005, 0x01910006}));
}

struct BadFile {
  // Also gives the test its name, so it must stay unique after each character other than a letter
  // or digit has become an underscore.
  const char* what;
  std::string source;  // after kHeader, which has 5 lines
  // Counted from the top of the whole input, header included: the first line of source is 6.
  unsigned line;
  // A part of the expected message, not its full wording.
  const char* message;
};

class MessageFileErrors : public testing::TestWithParam<BadFile> {};

TEST_P(MessageFileErrors, NameTheLineAndTheFault) {
  const MessageFile file = readMessageFile(std::string(kHeader) + GetParam().source);
  // Has to stop the test here, because front() on an empty vector is undefined.
  ASSERT_FALSE(file.errors.empty());
  // Just the first error is compared, so a row may cause further ones.
  EXPECT_EQ(file.errors.front().line, GetParam().line);
  EXPECT_NE(file.errors.front().message.find(GetParam().message), std::string::npos) << file.errors.front().message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageFileErrors,
    testing::Values(
        BadFile{"no equals sign", "MessageId=1\nLanguage=English\nx\n.\nstray words\n", 10, "expected KEYWORD=VALUE"},
        BadFile{"unknown keyword", "Colour=red\n", 6, "unknown keyword 'Colour'"},
        BadFile{"id not a number", "MessageId=ten\nLanguage=English\nx\n.\n", 6, "MessageId 'ten'"},
        BadFile{"id too large", "MessageId=0x10000\nLanguage=English\nx\n.\n", 6, "from 0 to 65535"},
        BadFile{"undeclared severity", "MessageId=1\nSeverity=Fatal\nLanguage=English\nx\n.\n", 7, "unknown severity 'Fatal'"},
        BadFile{"undeclared facility", "MessageId=1\nFacility=Nowhere\nLanguage=English\nx\n.\n", 7,
                "unknown facility 'Nowhere'"},
        BadFile{"undeclared language", "MessageId=1\nLanguage=Klingon\nx\n.\n", 7, "unknown language 'Klingon'"},
        BadFile{"text without end", "MessageId=1\nLanguage=English\nnever ended\n", 7, "has no end"},
        BadFile{"message without text", "MessageId=1\nSeverity=Error\nMessageId=2\nLanguage=English\nx\n.\n", 6,
                "has no text"},
        BadFile{"code twice", "MessageId=1\nLanguage=English\nx\n.\nMessageId=1\nLanguage=English\ny\n.\n", 10,
                "0x0FFF0001 is already defined on line 6"},
        BadFile{"symbolic name twice",
                "MessageId=1\nSymbolicName=A\nLanguage=English\nx\n.\nMessageId=2\nSymbolicName=A\nLanguage=English\ny\n.\n",
                11, "A is already used on line 6"},
        BadFile{"bad symbolic name", "MessageId=1\nSymbolicName=2fast\nLanguage=English\nx\n.\n", 7, "not a symbolic name"},
        BadFile{"field before any message", "Severity=Error\n", 6, "before any MessageId"},
        BadFile{"field after the text", "MessageId=1\nLanguage=English\nx\n.\nSeverity=Error\n", 10, "after the message's text"},
        BadFile{"language twice", "MessageId=1\nLanguage=English\nx\n.\nLanguage=English\ny\n.\n", 10, "a second English text"},
        BadFile{"unterminated insert format", "MessageId=1\nLanguage=English\nfirst line\nvalue %1!08X\n.\n", 9,
                "malformed insert '%1!08X'"},
        BadFile{"unknown conversion", "MessageId=1\nLanguage=English\nvalue %2!f!\n.\n", 8, "malformed insert '%2!f!'"},
        BadFile{"star width", "MessageId=1\nLanguage=English\nvalue %1!*s!\n.\n", 8, "malformed insert"},
        BadFile{"invalid UTF-8", "MessageId=1\nLanguage=English\nbad \xC3(\n.\n", 8, "not valid UTF-8"},
        BadFile{"surrogate in UTF-8", "MessageId=1\nLanguage=English\nbad \xED\xA0\x80\n.\n", 8, "not valid UTF-8"},
        BadFile{"severity above 3", "SeverityNames=(Fatal=0x4)\n", 6, "from 0 to 3"},
        BadFile{"facility above 0xFFF", "FacilityNames=(Big=0x1000)\n", 6, "from 0 to 4095"},
        BadFile{"names without parentheses", "FacilityNames=Big=0x100\n", 6, "one list in parentheses"},
        BadFile{"unclosed names", "FacilityNames=(Big=0x100\nMessageId=1\n", 6, "one list in parentheses"},
        BadFile{"name without number", "LanguageNames=(French)\n", 6, "expected NAME=NUMBER"},
        BadFile{"output base", "OutputBase=8\n", 6, "OutputBase must be 10 or 16"}),
    [](const testing::TestParamInfo<BadFile>& info) {
      // GoogleTest accepts letters, digits and underscores in these names, so "id not a number"
      // becomes id_not_a_number. The cast matters because isalnum is undefined for negative char
      // values.
      std::string name;
      for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(MessageFileErrors, AreAllReportedInLineOrder) {
  const MessageFile file = readMessageFile(std::string(kHeader) +
                                           "MessageId=1\nSeverity=Fatal\nLanguage=English\n%1!q!\n.\n"
                                           "Colour=red\n");
  ASSERT_EQ(file.errors.size(), 3u);
  EXPECT_EQ(file.errors[0].line, 7u);
  EXPECT_EQ(file.errors[1].line, 9u);
  EXPECT_EQ(file.errors[2].line, 11u);
}

TEST(TableSource, EscapesEveryTextSoItCompilesAsWritten) {
  MessageFile file;
  file.messages.push_back({0xC1910010u, "NO_TEXT", u"Say \"hi\" \\ ?\?= \u00E9\U0001F600\t%1\r\n", 1});
  file.messages.push_back({0xC1910011u, "", u"1\0012", 2});
  const std::string source = tableSource(file, "my_table", false, "x.mc");
  EXPECT_NE(source.find(R"({0xC1910010u, 23u, u"Say \"hi\" \\ \?\?= \u00E9\U0001F600\011%1\015\012"},  // NO_TEXT)"),
            std::string::npos)
      << source;
  // An octal escape always has three digits, so a digit after it stays a digit.
  EXPECT_NE(source.find(R"(u"1\0012")"), std::string::npos) << source;
  // C linkage keeps the function's name unmangled, so it can be looked up by its plain name in a
  // loaded library.
  EXPECT_NE(source.find("extern \"C\" const kvx::platform::MessageTable* my_table()"), std::string::npos);
  // With the third argument true the function is also marked visible, which exports it even from a
  // library built with hidden symbols.
  EXPECT_NE(tableSource(file, "t", true, "x.mc").find("visibility(\"default\")"), std::string::npos);
}

}  // namespace
}  // namespace kvx::platform::msgc
