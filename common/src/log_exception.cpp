#include "kvx/log_exception.h"

#include <cstdio>

#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/event_sink.h"

uint32_t KVXLogException(const kvx::StatusException& exception, uint32_t* codeOut) {
  const uint32_t code = exception.code();
  if (codeOut) *codeOut = code;

  // The event takes the first parameter when there is one; a second would
  // be taken only from a failure with exactly two, and ours carry at most one.
  const uint32_t parameterCount = exception.parameterCount();
  const uint32_t parameter1 = exception.parameter().value_or(0);
  const uint32_t parameter2 = 0;
  kvx::platform::logEvent(code, parameter1, parameter2);

  const kvx::platform::LocalTime now = kvx::platform::localTime();
  char text[256];
  std::snprintf(text, sizeof text,
                "KVXLogException: 0x%08X; #Params: %d; Params: 0x%08X 0x%08X\r\n"
                "KVXLogException Time: %d:%d:%d  %d/%d/%d.\r\n",
                code, static_cast<int>(parameterCount), parameter1, parameter2, now.hour, now.minute, now.second,
                now.month, now.day, now.year);
  kvx::platform::debugOutput(text);
  return 1;
}
