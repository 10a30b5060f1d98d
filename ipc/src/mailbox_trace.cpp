/*
 * Sends the mailbox operations' debug lines, and ends a failed step through the same path with a
 * raise.
 */
#include "mailbox_trace.h"

#include <string>

#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"

namespace kvx::ipc {

void traceStep(std::string_view operation, std::string_view tail) {
  if (!platform::debugOutputEnabled()) return;
  std::string line = "kvx_LocalMailbox::";
  line.append(operation).append(tail).push_back('\n');
  platform::debugOutput(line);
}

void failStep(std::string_view operation, std::string_view tail, uint32_t code, std::optional<uint32_t> error) {
  // Traced first because raiseFatal does not return, so a later line would never be written.
  traceStep(operation, tail);
  raiseFatal(code, error);
}

}  // namespace kvx::ipc
