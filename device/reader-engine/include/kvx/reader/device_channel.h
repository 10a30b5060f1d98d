// The sending end of a device's inbox: what `kvx scan`, tests and
// benchmarks use to put labels into the engine that has the device open in
// some process of the instance, and to ask it for the device's status.
//
// A DeviceChannel is connected to one device. send() and status() wait for
// the engine's answer, which comes back through a mailbox of the channel's
// own ("KVXSCAN.<pid>.<n>"), created on first use; post() does not wait.
// Answers are matched to questions by sequence number, so a late answer to
// an earlier question that timed out is skipped.
//
// A channel is used from one thread at a time. Nothing throws: platform
// failures of the mailbox come back as Delivery::Failed with the words.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kvx/reader/label_channel.h"

class kvx_LocalMailbox;

namespace kvx::reader {

enum class Delivery {
  Answered,  // the engine took the request (and answered, when asked to)
  NotOpen,   // no engine has the device open (or it closed it meanwhile)
  TimedOut,  // the engine did not answer in time
  Failed,    // the mailbox failed; see `error`
};

struct SendResult {
  Delivery delivery = Delivery::Failed;
  channel::Outcome outcome = channel::Outcome::Malformed;  // when Answered
  std::string error;
};

struct ControlResult {
  Delivery delivery = Delivery::Failed;
  uint32_t result = 0;  // the engine's result, when Answered
  std::string error;
};

struct StatusResult {
  Delivery delivery = Delivery::Failed;
  channel::DeviceStatus status{};  // when Answered
  std::string error;
};

class DeviceChannel {
public:
  enum class ConnectError { None, UnknownDevice, NotOpen, Failed };

  // Connects to the device named `device` (any case, or "default").
  static DeviceChannel connect(std::u16string_view device, ConnectError* error, std::string* words = nullptr);

  DeviceChannel();
  DeviceChannel(DeviceChannel&&) noexcept;
  DeviceChannel& operator=(DeviceChannel&&) noexcept;
  ~DeviceChannel();

  explicit operator bool() const { return inbox_ != nullptr; }
  // The device's name as the registry spells it.
  const std::u16string& device() const { return device_; }

  // Delivers one label and waits up to `timeoutMs` for its outcome.
  SendResult send(const channel::LabelFields& label, uint32_t timeoutMs);
  // Delivers one label without waiting for the engine; Answered here only
  // means the label is in the inbox. Waits up to `timeoutMs` for room.
  SendResult post(const channel::LabelFields& label, uint32_t timeoutMs);
  StatusResult status(uint32_t timeoutMs);
  // Asks the engine to act on the device and waits for its result.
  ControlResult control(const channel::ControlRequest& request, uint32_t timeoutMs);

private:
  Delivery put(const std::vector<uint8_t>& message, uint32_t timeoutMs, std::string* error);
  bool ensureReplyBox(std::string* error);
  // Waits for the reply to `sequence`.
  Delivery awaitReply(uint32_t sequence, uint32_t start, uint32_t timeoutMs, channel::Reply* reply,
                      std::string* error);

  std::u16string device_;
  std::unique_ptr<kvx_LocalMailbox> inbox_;
  std::unique_ptr<kvx_LocalMailbox> replies_;
  std::string replyName_;
  uint32_t sequence_ = 0;
};

}  // namespace kvx::reader
