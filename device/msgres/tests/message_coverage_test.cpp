// The device's message table against the status index: every code the
// system names must have a text, and each text must be safe to format with
// the values the code's users pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kvx/platform/message_format.h"
#include "kvx/platform/message_text.h"
#include "kvx/platform/text.h"
#include "kvx/status_index.h"

namespace {

using kvx::platform::MessageLibrary;

std::string hex(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

class DeviceMessages : public testing::Test {
protected:
  void SetUp() override {
    std::string error;
    library_ = MessageLibrary::load(MSGRES_LIBRARY, &error);
    ASSERT_TRUE(library_) << error;
  }
  MessageLibrary library_;
};

TEST_F(DeviceMessages, EveryCodeOfTheStatusIndexHasAText) {
  for (const auto& entry : kvx::status_index::allStatusCodes()) {
    EXPECT_TRUE(library_.find(entry.value))
        << hex(entry.value) << " " << entry.group << "." << entry.name << " has no text in device_messages.mc";
  }
}

TEST_F(DeviceMessages, TheScreensKeyCodesAndTheAgentsErrorsHaveTexts) {
  std::vector<uint32_t> codes = {0x01910001};
  for (uint32_t code = 0x01910004; code <= 0x01910016; ++code) codes.push_back(code);
  // SNMP error statuses 1-18 of a refused wedge set, and the one for all above 255.
  for (uint32_t status = 1; status <= 18; ++status) codes.push_back(0xC1910100 + status);
  codes.push_back(0xC19101FF);
  for (uint32_t code : codes) EXPECT_TRUE(library_.find(code)) << hex(code);
}

// Event-log records carry two numbers, which `kvx log show` passes as the
// inserts: a string insert would be read as a pointer.
TEST_F(DeviceMessages, TextsAreSentencesWithNumberInsertsOnly) {
  const kvx::platform::MessageTable& table = *library_.table();
  ASSERT_GT(table.count, 150u);
  for (uint32_t i = 0; i < table.count; ++i) {
    const std::u16string_view text(table.entries[i].text, table.entries[i].length);
    const std::string shown = kvx::platform::utf16ToUtf8(text);
    ASSERT_GE(text.size(), 4u) << hex(table.entries[i].code);
    EXPECT_TRUE((text.front() >= u'A' && text.front() <= u'Z') || (text.front() >= u'0' && text.front() <= u'9'))
        << shown;
    EXPECT_EQ(text.substr(text.size() - 3), u".\r\n") << shown;
    EXPECT_EQ(text.find(u"\r\n"), text.size() - 2) << "one line: " << shown;
    for (size_t at = 0; at < text.size();) {
      const kvx::platform::TextPiece piece = kvx::platform::readTextPiece(text, at);
      ASSERT_NE(piece.kind, kvx::platform::TextPiece::Kind::Malformed) << shown;
      if (piece.kind == kvx::platform::TextPiece::Kind::Insert) {
        EXPECT_LE(piece.number, 2u) << shown;
        EXPECT_TRUE(piece.format.kind == kvx::platform::InsertKind::Unsigned32 ||
                    piece.format.kind == kvx::platform::InsertKind::Signed32)
            << shown;
      }
      at = piece.next;
    }
  }
}

TEST_F(DeviceMessages, InsertsTakeTheRecordsParameters) {
  const uintptr_t parameters[] = {2, 4711};
  std::vector<char16_t> out(1024);
  const auto formatted = kvx::platform::formatMessage(&library_, 0x41A00001, kvx::platform::MessageInserts::fromArray(parameters, 2), out);
  ASSERT_TRUE(formatted);
  EXPECT_EQ(std::u16string(out.data(), formatted->length), u"Device service 2 started as process 4711.\r\n");
}

}  // namespace
