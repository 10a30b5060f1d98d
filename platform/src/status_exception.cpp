/*
 * Raises status codes as exceptions, but first lets a handler on the same thread choose to carry
 * on. Handlers form a per-thread chain through outer_, pushed on construction and popped on
 * destruction, so they must be destroyed in reverse order on the thread that made them.
 */
#include "kvx/platform/status_exception.h"

#include <cstdio>

namespace kvx {

namespace {
thread_local ContinuationHandler* innermostHandler = nullptr;

std::string describe(uint32_t code, std::optional<uint32_t> parameter) {
  char text[64];
  if (parameter)
    std::snprintf(text, sizeof text, "status 0x%08X (parameter %u)", code, *parameter);
  else
    std::snprintf(text, sizeof text, "status 0x%08X", code);
  return text;
}
}  // namespace

StatusException::StatusException(uint32_t code, bool continuable, std::optional<uint32_t> parameter)
    : code_(code), continuable_(continuable), parameter_(parameter), text_(describe(code, parameter)) {}

void raise(uint32_t code, bool continuable, std::optional<uint32_t> parameter) {
  StatusException failure(code, continuable, parameter);
  // Only the innermost handler is asked. If it answers Continue, raise() returns to its caller, so
  // code after a continuable raise must be able to run.
  if (continuable && innermostHandler) {
    // The handler runs with the outer handlers in force, so a raise from
    // inside a handler cannot recurse into the same handler.
    ContinuationHandler* handler = innermostHandler;
    innermostHandler = handler->outer_;
    Continuation answer;
    try {
      answer = handler->handler_(failure);
    } catch (...) {
      // Restored on this path too, or the handler would stay out of the chain after its own
      // exception.
      innermostHandler = handler;
      throw;
    }
    innermostHandler = handler;
    if (answer == Continuation::Continue) return;
  }
  throw failure;
}

void raiseFatal(uint32_t code, std::optional<uint32_t> parameter) {
  throw StatusException(code, false, parameter);
}

ContinuationHandler::ContinuationHandler(Handler handler)
    : handler_(std::move(handler)), outer_(innermostHandler) {
  innermostHandler = this;
}

ContinuationHandler::~ContinuationHandler() { innermostHandler = outer_; }

}  // namespace kvx
