// Sends the engine's answers to the mailboxes that senders name. The last
// answer mailbox stays open, since a sender usually asks several times in a
// row (an image with several bar codes); an answer mailbox that has gone
// (its sender ended) is simply forgotten. Failures are never the engine's
// problem: an answer that can't be delivered is dropped.
#pragma once

#include <memory>
#include <span>
#include <string>

class kvx_LocalMailbox;

namespace kvx::reader {

class ReplySender {
public:
  ReplySender();
  ~ReplySender();
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;

  void send(const std::string& mailbox, std::span<const uint8_t> message);

private:
  std::string name_;
  std::unique_ptr<kvx_LocalMailbox> box_;
};

}  // namespace kvx::reader
