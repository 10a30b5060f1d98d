/*
 * Keeps one mailbox open between calls and replaces it when the name changes. box_ is set only
 * after open() succeeds, so name_ counts only while box_ is non-null.
 */
#include "reply_sender.h"

#include "kvx/ipc/local_mailbox.h"
#include "kvx/platform/status_exception.h"
#include "kvx/reader/label_channel.h"

namespace kvx::reader {

namespace {
constexpr int32_t kReplySlots = 4;
}

ReplySender::ReplySender() = default;
ReplySender::~ReplySender() = default;

void ReplySender::send(const std::string& mailbox, std::span<const uint8_t> message) {
  try {
    if (!box_ || name_ != mailbox) {
      box_.reset();
      auto box = std::make_unique<kvx_LocalMailbox>(mailbox.c_str(), static_cast<int32_t>(channel::kMaxReplySize),
                                                    kReplySlots);
      if (box->open() != kvx_IPC::Success) return;
      box_ = std::move(box);
      name_ = mailbox;
    }
    // Closed gives the mailbox up, so the next send opens it anew; the message itself is not
    // retried.
    if (box_->write(message.data(), static_cast<int32_t>(message.size())) == kvx_IPC::Closed) box_.reset();
  } catch (const kvx::StatusException&) {
    box_.reset();
  }
}

}  // namespace kvx::reader
