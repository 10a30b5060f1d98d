// Reading a message file: the message-compiler text form, checked whole.
//
//   ; a comment (outside texts)
//   SeverityNames=(Success=0x0 Informational=0x1 Warning=0x2 Error=0x3)
//   FacilityNames=(DeviceApi=0x191)
//   LanguageNames=(English=0x409:MSG00409)
//   MessageIdTypedef=DWORD          (accepted, not used)
//   OutputBase=16                   (accepted, not used)
//
//   MessageId=0x10
//   Severity=Error
//   Facility=DeviceApi
//   SymbolicName=KVX_NO_MESSAGE_TEXT
//   Language=English
//   There is no message text for the code %1.
//   .
//
// Keywords are case-insensitive; names are those the header lines declare,
// besides the built-in ones (the four severities above; facilities System
// 0x0FF and Application 0xFFF; language English 1). A MessageId without a
// number is the facility's previous one + 1 (the first is 1), "+N" adds N to
// it. Severity and Facility default to the previous message's (Success and
// Application for the first). A text runs to a line holding only "."; each
// of its lines is kept with CR LF after it. A message may have a text in
// several languages; the table keeps the first.
//
// The code is severity << 30 | facility << 16 | message id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::msgc {

struct Message {
  uint32_t code = 0;
  std::string symbolicName;  // may be empty
  std::u16string text;
  unsigned line = 0;  // where its MessageId is
};

struct FileError {
  unsigned line = 0;
  std::string message;
};

struct MessageFile {
  std::vector<Message> messages;  // sorted by code
  std::vector<FileError> errors;  // in line order; the file is usable only without any
};

[[nodiscard]] MessageFile readMessageFile(std::string_view source);

}  // namespace kvx::platform::msgc
