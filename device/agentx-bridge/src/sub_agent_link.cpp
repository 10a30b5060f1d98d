#include "sub_agent_link.h"

#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"

namespace kvx::agentx {

namespace {

// A sub-agent's own mailbox: one message of up to 1500 bytes.
constexpr int32_t kSubAgentMaxMsgSize = 1500;
constexpr int32_t kSubAgentMaxMsgs = 1;
// A sub-agent's mailbox holds one message; the next waits until it has
// read the last. One that does not read for this long loses the PDU.
constexpr uint32_t kFullMailboxPatienceMs = 2000;

}  // namespace

Delivery SubAgentLink::deliver(const PduBytes& pdu) {
  std::lock_guard hold(mailboxLock_);
  try {
    if (!mailbox_) {
      auto mailbox = std::make_unique<kvx_LocalMailbox>(name_.c_str(), kSubAgentMaxMsgSize, kSubAgentMaxMsgs);
      if (mailbox->open() != kvx_IPC::Success) return Delivery::Gone;
      mailbox_ = std::move(mailbox);
    }
    const uint32_t start = platform::tickCount();
    for (;;) {
      switch (mailbox_->write(pdu.data(), static_cast<int32_t>(pdu.size()))) {
        case kvx_IPC::Success:
          return Delivery::Delivered;
        case kvx_IPC::Closed:
          return Delivery::Gone;
        case kvx_IPC::Full:
          // A full mailbox whose owner died stays full.
          if (!mailbox_->heldByOthers()) return Delivery::Gone;
          if (platform::tickCount() - start < kFullMailboxPatienceMs) {
            platform::sleepMilliseconds(2);
            continue;
          }
          platform::debugOutputf("kvx-agentx-bridge: %s does not read its mailbox; a PDU for it is dropped\n",
                                 name_.c_str());
          return Delivery::Dropped;
        default:
          return Delivery::Dropped;
      }
    }
  } catch (const StatusException& e) {
    platform::debugOutputf("kvx-agentx-bridge: the mailbox of %s failed (0x%08X)\n", name_.c_str(), e.code());
    return Delivery::Gone;
  }
}

bool SubAgentLink::gone() {
  std::lock_guard hold(mailboxLock_);
  try {
    if (mailbox_) return !mailbox_->heldByOthers();
    auto mailbox = std::make_unique<kvx_LocalMailbox>(name_.c_str(), kSubAgentMaxMsgSize, kSubAgentMaxMsgs);
    if (mailbox->open() != kvx_IPC::Success) return true;
    mailbox_ = std::move(mailbox);
    return false;
  } catch (const StatusException&) {
    return true;
  }
}

void SubAgentLink::letGo() {
  std::lock_guard hold(mailboxLock_);
  if (mailbox_) (void)mailbox_->close();
  mailbox_.reset();
}

}  // namespace kvx::agentx
