// Construction, destruction and the limits of a mailbox object.
#include "kvx/ipc/local_mailbox.h"

#include "kvx/ipc/mailbox_codes.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"
#include "mailbox_trace.h"
#include "mailbox_state.h"

using kvx::ipc::failStep;
using kvx::ipc::traceStep;
namespace codes = kvx::status::mailbox;
namespace state = kvx::ipc::state;

kvx_LocalMailbox::kvx_LocalMailbox(const char* name)
    : kvx_IPC(name, LocalMailbox, true), maxMsgSize_(kDefaultMaxMsgSize), maxMsgs_(kDefaultMaxMsgs) {}

// The base constructor runs first, so a bad name raises before the limits are looked at.
kvx_LocalMailbox::kvx_LocalMailbox(const char* name, int32_t maxMsgSize, int32_t maxMsgs)
    : kvx_IPC(name, LocalMailbox, true), maxMsgSize_(maxMsgSize), maxMsgs_(maxMsgs) {
  kvx::platform::debugOutput("kvx_LocalMailbox 3 variable constructor\n");
  if (maxMsgSize < 1) failStep("kvx_LocalMailbox", " - invalid max message size.", codes::kInvalidLength);
  if (maxMsgs < 1) failStep("kvx_LocalMailbox", " - invalid max messages.", codes::kInvalidLength);
}

kvx_LocalMailbox::~kvx_LocalMailbox() {
  kvx::platform::debugOutput("~kvx_LocalMailbox\n");
  cleanup();
}

// Takes no lock and leaves the ring untouched, so marking the mailbox closed has to come before
// this call, while section_ is still open.
void kvx_LocalMailbox::cleanup() noexcept {
  kvx::platform::debugOutput("cleanup\n");
  mutex_.close();
  event_.close();
  section_.close();
  state_ = state::kNotConnected;
}

int32_t kvx_LocalMailbox::getMaxMsgSize() {
  traceStep("getMaxMsgSize");
  // Only a writer is refused. An unconnected object and an owner both get the constructor's value,
  // which after takeOver() may differ from the size of the ring it took.
  if (state_ == state::kWriter) failStep("getMaxMsgSize", " - invalid state.", codes::kInvalidState);
  return maxMsgSize_;
}

int32_t kvx_LocalMailbox::getMaxMsgs() {
  traceStep("getMaxMsgs");
  // As in getMaxMsgSize(), the number comes from this object and not from the ring.
  if (state_ == state::kWriter) failStep("getMaxMsgs", " - invalid state.", codes::kInvalidState);
  return maxMsgs_;
}
