/*
 * Checks that KVXLogException reports an exception's code to its caller, to the event log and to
 * the debug output, where a line with code and parameters is followed by one with the time. Each
 * case empties the recorded events, starts a capture, makes the call, then compares the results.
 * The time line can't be known beforehand, so it is parsed instead.
 */
#include "kvx/log_exception.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "recorded_events.h"

namespace {

using kvx::StatusException;
using kvx::test::LoggedEvent;

// "KVXLogException Time: H:M:S  M/D/Y.\r\n" with the numbers unpadded and
// the time of now (give or take the second it may have turned).
bool isTimeLine(const std::string& line) {
  const kvx::platform::LocalTime now = kvx::platform::localTime();
  unsigned hour, minute, second, month, day, year;
  // Stays 0 unless the scan gets past the literal tail to %n, so a line cut short or with text
  // after it fails the size test.
  int end = 0;
  if (std::sscanf(line.c_str(), "KVXLogException Time: %u:%u:%u  %u/%u/%u.\r\n%n", &hour, &minute, &second, &month,
                  &day, &year, &end) != 6 ||
      static_cast<size_t>(end) != line.size())
    return false;
  // The scan also accepts padded numbers such as 07 and loose blanks; printing the values again
  // exposes them.
  char again[64];
  std::snprintf(again, sizeof again, "KVXLogException Time: %u:%u:%u  %u/%u/%u.\r\n", hour, minute, second, month,
                day, year);
  return line == again && year == now.year && month == now.month && hour < 24 && minute < 60 && second < 61;
}

struct Case {
  const char* name;
  StatusException exception;
  LoggedEvent event;
  const char* firstLine;
};

TEST(LogExceptionTest, LogsTheEventAndWritesTheCodeAndTheTime) {
  const Case cases[] = {
      {"with the platform error", StatusException(0xC12E000C, true, 2u), {0xC12E000C, 2, 0},
       "KVXLogException: 0xC12E000C; #Params: 1; Params: 0x00000002 0x00000000\r\n"},
      {"without parameter", StatusException(0xC12E0003, true, std::nullopt), {0xC12E0003, 0, 0},
       "KVXLogException: 0xC12E0003; #Params: 0; Params: 0x00000000 0x00000000\r\n"},
      {"small code", StatusException(0x5, false, 0xFFFFFFFFu), {0x5, 0xFFFFFFFF, 0},
       "KVXLogException: 0x00000005; #Params: 1; Params: 0xFFFFFFFF 0x00000000\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what earlier calls logged, so the later take holds this call's event alone.
    kvx::test::takeLoggedEvents();
    kvx::platform::DebugOutputCapture capture;
    uint32_t code = 0;

    EXPECT_EQ(KVXLogException(c.exception, &code), 1u);

    EXPECT_EQ(code, c.exception.code());
    EXPECT_EQ(kvx::test::takeLoggedEvents(), std::vector<LoggedEvent>{c.event});
    const std::string text = capture.text();
    // Must stop on a mismatch: substr below throws if the text is shorter than the first line.
    ASSERT_EQ(text.rfind(c.firstLine, 0), 0u) << text;
    EXPECT_TRUE(isTimeLine(text.substr(std::string(c.firstLine).size()))) << text;
  }
}

}  // namespace
