/*
 * Carries labels, status questions and control requests from this process to the engine that holds
 * a device open, and brings the answers back. connect() turns a device name into its inbox
 * mailbox; put() writes an encoded request there, and awaitReply() reads a private answer mailbox
 * until the reply with the matching sequence number turns up. send(), status() and control() chain
 * these steps under one shared timeout, while post() stops once the inbox has the message. The
 * answer mailbox is created on first need and kept for later calls, so replies to requests that
 * were given up can still be lying in it.
 */
#include "kvx/reader/device_channel.h"

#include <atomic>
#include <unistd.h>

#include "kvx/ipc/local_mailbox.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/wait_result.h"
#include "kvx/reader/reader_devices.h"

namespace kvx::reader {

namespace {

// Answers that arrive after their request timed out occupy these slots until a later awaitReply()
// reads and discards them.
constexpr int32_t kReplySlots = 4;

// Unsigned subtraction keeps the result right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
// gives 0x20, that is 32 ms.
uint32_t elapsedSince(uint32_t start) { return kvx::platform::tickCount() - start; }

// Milliseconds of the timeout still unused: 30 elapsed of 100 leaves 70. The comparison comes
// first because 100 - 130 in unsigned arithmetic would be a huge wait instead of 0.
uint32_t timeLeft(uint32_t start, uint32_t timeoutMs) {
  const uint32_t elapsed = elapsedSince(start);
  return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
}

std::string failureWords(const kvx::StatusException& failure) {
  return std::string("the mailbox failed: ") + failure.what();
}

}  // namespace

// Defaulted in this source file because destroying the owned mailboxes needs the complete
// kvx_LocalMailbox type, which is included here.
DeviceChannel::DeviceChannel() = default;
DeviceChannel::DeviceChannel(DeviceChannel&&) noexcept = default;
DeviceChannel& DeviceChannel::operator=(DeviceChannel&&) noexcept = default;
DeviceChannel::~DeviceChannel() = default;

// Sets *error on each path, so `error` must not be null; `words` may be null and is filled just
// for ConnectError::Failed. After a failure the returned channel has no inbox, and put() on it
// answers NotOpen.
DeviceChannel DeviceChannel::connect(std::u16string_view name, ConnectError* error, std::string* words) {
  DeviceChannel result;
  const auto device = resolveDevice(name);
  if (!device) {
    *error = ConnectError::UnknownDevice;
    return result;
  }
  try {
    // The inbox is named after the resolved spelling of the device, so "default" leads to the
    // mailbox of the device it stands for. This side opens the mailbox and never creates it; if
    // open() does not succeed, the device counts as not open in an engine.
    auto inbox = std::make_unique<kvx_LocalMailbox>(inboxName(*device).c_str(),
                                                    static_cast<int32_t>(channel::kMaxRequestSize),
                                                    channel::kInboxSlots);
    if (inbox->open() != kvx_IPC::Success) {
      *error = ConnectError::NotOpen;
      return result;
    }
    // The member is set after open() succeeded, which lets put() take a non-null inbox_ as a
    // connected one.
    result.inbox_ = std::move(inbox);
  } catch (const kvx::StatusException& failure) {
    *error = ConnectError::Failed;
    if (words) *words = failureWords(failure);
    return result;
  }
  result.device_ = *device;
  *error = ConnectError::None;
  return result;
}

// Writes one encoded request into the inbox. Delivery::Answered means here that the mailbox took
// the message, not that the engine replied; callers that want a reply go on to awaitReply().
Delivery DeviceChannel::put(const std::vector<uint8_t>& message, uint32_t timeoutMs, std::string* error) {
  if (!inbox_) return Delivery::NotOpen;
  // The encoders return an empty vector for input they refuse, such as a label above
  // kMaxLabelBytes, so that refusal surfaces here as Failed.
  if (message.empty()) {
    *error = "the request could not be encoded";
    return Delivery::Failed;
  }
  const uint32_t start = kvx::platform::tickCount();
  try {
    // The write is tried before the clock is looked at, so a timeout of 0 still gets one attempt.
    for (;;) {
      switch (inbox_->write(message.data(), static_cast<int32_t>(message.size()))) {
        case kvx_IPC::Success: return Delivery::Answered;
        case kvx_IPC::Closed: return Delivery::NotOpen;
        case kvx_IPC::Full:
          // The engine drains its inbox as labels come; a full one is a
          // burst, not a state, and the mailbox has no wait for room.
          if (timeLeft(start, timeoutMs) == 0) return Delivery::TimedOut;
          kvx::platform::sleepMilliseconds(1);
          break;
        default:
          *error = "the mailbox refused the message";
          return Delivery::Failed;
      }
    }
  } catch (const kvx::StatusException& failure) {
    *error = failureWords(failure);
    return Delivery::Failed;
  }
}

// Creates the answer mailbox once per channel. It must succeed before a request is encoded,
// because the request carries replyName_ as the address for the reply.
bool DeviceChannel::ensureReplyBox(std::string* error) {
  if (replies_) return true;
  // Shared by all channels of the process: the process id separates processes and the counter
  // separates channels, as in "4711.0" and "4711.1" after the prefix. A name whose create() fails
  // is given up for the next number, at most 16 times.
  static std::atomic<uint32_t> counter{0};
  try {
    for (int attempt = 0; attempt < 16; ++attempt) {
      std::string name = std::string(channel::kReplyPrefix) + std::to_string(::getpid()) + "." +
                         std::to_string(counter.fetch_add(1));
      auto box = std::make_unique<kvx_LocalMailbox>(name.c_str(), static_cast<int32_t>(channel::kMaxReplySize),
                                                    kReplySlots);
      if (box->create() == kvx_IPC::Success) {
        replies_ = std::move(box);
        replyName_ = std::move(name);
        return true;
      }
    }
    *error = "no mailbox for the engine's answers could be created";
  } catch (const kvx::StatusException& failure) {
    *error = failureWords(failure);
  }
  return false;
}

// Waits for the reply to one request. `start` is the tick taken before put(), so time spent on a
// full inbox shortens the wait: 30 ms used of 100 leaves 70 here.
Delivery DeviceChannel::awaitReply(uint32_t sequence, uint32_t start, uint32_t timeoutMs, channel::Reply* reply,
                                   std::string* error) {
  std::vector<uint8_t> buffer(channel::kMaxReplySize);
  try {
    for (;;) {
      int32_t length = 0;
      const auto status = replies_->read(buffer.data(), static_cast<int32_t>(buffer.size()), &length,
                                         timeLeft(start, timeoutMs));
      if (status == kvx_IPC::TimedOut) return Delivery::TimedOut;
      if (status != kvx_IPC::Success) {
        *error = "the answer mailbox failed";
        return Delivery::Failed;
      }
      const auto decoded = channel::decodeReply(std::span(buffer.data(), static_cast<size_t>(length)));
      // Undecodable messages and replies to earlier, abandoned requests are dropped and the loop
      // reads on. The deadline does not move, so such leftovers cannot prolong the wait.
      if (decoded && decoded->sequence == sequence) {
        *reply = *decoded;
        return Delivery::Answered;
      }
    }
  } catch (const kvx::StatusException& failure) {
    *error = failureWords(failure);
    return Delivery::Failed;
  }
}

// Sends a label and waits for the engine's verdict. `delivery` tells whether an answer came and
// `outcome` what it said, so an Answered result can still carry a refusal such as ScannerOff.
SendResult DeviceChannel::send(const channel::LabelFields& label, uint32_t timeoutMs) {
  SendResult result;
  if (!ensureReplyBox(&result.error)) return result;
  const uint32_t start = kvx::platform::tickCount();
  const uint32_t sequence = ++sequence_;
  result.delivery = put(channel::encodeLabel(sequence, label, replyName_), timeoutMs, &result.error);
  if (result.delivery != Delivery::Answered) return result;
  channel::Reply reply;
  result.delivery = awaitReply(sequence, start, timeoutMs, &reply, &result.error);
  if (result.delivery == Delivery::Answered) result.outcome = reply.outcome;
  return result;
}

// The empty reply name tells the engine that no answer is wanted. Accepted therefore means that
// the inbox took the label; a later drop or refusal stays unknown to the caller.
SendResult DeviceChannel::post(const channel::LabelFields& label, uint32_t timeoutMs) {
  SendResult result;
  result.delivery = put(channel::encodeLabel(++sequence_, label, {}), timeoutMs, &result.error);
  if (result.delivery == Delivery::Answered) result.outcome = channel::Outcome::Accepted;
  return result;
}

StatusResult DeviceChannel::status(uint32_t timeoutMs) {
  StatusResult result;
  if (!ensureReplyBox(&result.error)) return result;
  const uint32_t start = kvx::platform::tickCount();
  const uint32_t sequence = ++sequence_;
  result.delivery = put(channel::encodeStatusQuestion(sequence, replyName_), timeoutMs, &result.error);
  if (result.delivery != Delivery::Answered) return result;
  channel::Reply reply;
  result.delivery = awaitReply(sequence, start, timeoutMs, &reply, &result.error);
  if (result.delivery == Delivery::Answered) {
    // decodeReply() also accepts replies without a payload or with a control result, so a matching
    // sequence number alone does not prove that a status came along.
    if (reply.status) {
      result.status = *reply.status;
    } else {
      result.delivery = Delivery::Failed;
      result.error = "the engine's answer held no status";
    }
  }
  return result;
}

// Works as status() does, but expects the 4-byte result form of a reply. Answered means that the
// engine reported a result; whether the action worked is told by that result.
ControlResult DeviceChannel::control(const channel::ControlRequest& request, uint32_t timeoutMs) {
  ControlResult result;
  if (!ensureReplyBox(&result.error)) return result;
  const uint32_t start = kvx::platform::tickCount();
  const uint32_t sequence = ++sequence_;
  result.delivery = put(channel::encodeControl(sequence, request, replyName_), timeoutMs, &result.error);
  if (result.delivery != Delivery::Answered) return result;
  channel::Reply reply;
  result.delivery = awaitReply(sequence, start, timeoutMs, &reply, &result.error);
  if (result.delivery == Delivery::Answered) {
    if (reply.controlResult) {
      result.result = *reply.controlResult;
    } else {
      result.delivery = Delivery::Failed;
      result.error = "the engine's answer held no result";
    }
  }
  return result;
}

}  // namespace kvx::reader
