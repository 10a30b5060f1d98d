// The device's message text of a status code, as the device API gives it
// (KVXMessageWithoutDisplay): from the registered message-resource library,
// else the platform's own messages. For the console the text is UTF-8, its
// line breaks are "\n" and the one at its end is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kvx::tools {

struct StatusText {
  uint32_t result = 0;  // the device API's result: kSuccess, kNoMessageText or kMessageLibraryUnavailable
  std::string text;     // empty without a text
};

// The text with its inserts shown as written ("%1!u!").
[[nodiscard]] StatusText statusText(uint32_t code);

// The text of an event-log record: the record's two parameters are the
// inserts %1 and %2 when every insert of the text is a number; otherwise the
// inserts are shown as written (a string insert would read a number as an
// address).
[[nodiscard]] StatusText recordStatusText(uint32_t code, uint32_t parameter1, uint32_t parameter2);

}  // namespace kvx::tools
