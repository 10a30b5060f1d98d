// Opening and closing the session of a sub-agent with the master agent.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "agentx/agentx_pdu.h"
#include "ansi_text.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/snmp/snmp_subagent.h"

namespace agentx = kvx::snmp::agentx;
using Status = kvx_SnmpSubAgent::kvx_SnmpSubAgentStatus;

namespace {

// The pauses come before each attempt, so four attempts add up to at most 1000 ms of sleeping.
constexpr int kOwnMailboxAttempts = 4;
constexpr uint32_t kOwnMailboxPause = 250;
// How long a full master mailbox is retried before a write counts as failed.
constexpr uint32_t kFullRetryLimit = 1000;
constexpr uint32_t kFullRetryPause = 10;

// Zero or less means no waiting. The product is formed in 64 bits, since 5000000 seconds would be
// 5000000000 ms, more than 32 bits hold; the cap just below kInfinite keeps a long wait from
// turning into an endless one.
uint32_t waitMilliseconds(int connectSeconds) {
  if (connectSeconds <= 0) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(int64_t{connectSeconds} * 1000, kvx::platform::kInfinite - 1));
}

}  // namespace

kvx_SnmpSubAgent::kvx_SnmpSubAgent(int32_t timeout)
    : timeout_(timeout),
      byteOrder_(0),
      name_{},
      description_{},
      response_(0),
      threadId_(0),
      message_{},
      packetId_(0),
      sessionId_(0),
      connectWaitTime_(kDefaultConnectWaitTime) {}

kvx_SnmpSubAgent::~kvx_SnmpSubAgent() { close(); }

// Both lengths are checked, in converted bytes, before either field is written, so a refusal
// leaves the old identity whole. The fields are zero-filled first because name_ is sent at its
// full size. A name of exactly kNameSize bytes is accepted and then has no terminator.
bool kvx_SnmpSubAgent::setIdentity(std::u16string_view name, std::u16string_view description) {
  const std::string ansiName = kvx::snmp::utf16ToAnsi(name);
  const std::string ansiDescription = kvx::snmp::utf16ToAnsi(description);
  if (ansiName.size() > kNameSize || ansiDescription.size() > kDescriptionSize) return false;
  std::memset(name_, 0, sizeof name_);
  std::memset(description_, 0, sizeof description_);
  std::memcpy(name_, ansiName.data(), ansiName.size());
  std::memcpy(description_, ansiDescription.data(), ansiDescription.size());
  return true;
}

// The search stops at the end of the field, since a name that fills it has no terminating zero.
std::string_view kvx_SnmpSubAgent::getName() const {
  return std::string_view(name_, static_cast<size_t>(std::find(name_, name_ + kNameSize, '\0') - name_));
}

// Called by the receive thread and by the thread that connects or closes; masterWrites_ keeps
// their messages apart. While the mailbox is full it tries at 0, 10, and so on up to 1000 ms, 101
// writes with 100 pauses, and holds the lock throughout. Other failures, exceptions included,
// return false at once.
bool kvx_SnmpSubAgent::writeToMaster(const uint8_t* data, size_t length) {
  std::lock_guard hold(masterWrites_);
  if (!master_) return false;
  for (uint32_t waited = 0;; waited += kFullRetryPause) {
    kvx_IPC::Status status = kvx_IPC::Closed;
    try {
      status = master_->write(data, static_cast<int32_t>(length));
    } catch (const kvx::StatusException&) {
      return false;
    }
    if (status == kvx_IPC::Success) return true;
    if (status != kvx_IPC::Full || waited >= kFullRetryLimit) return false;
    kvx::platform::sleepMilliseconds(kFullRetryPause);
  }
}

// A message to the master is the fixed-size name followed by the encoded PDU. It is assembled in
// message_ before the write lock is taken, so calls must not overlap; the receive thread uses a
// buffer of its own.
bool kvx_SnmpSubAgent::sendToMaster(const agentx::Pdu& pdu) {
  std::memcpy(message_, name_, kNameSize);
  const size_t length = agentx::encode(pdu, message_ + kNameSize, kMessageSize - kNameSize);
  return length != 0 && writeToMaster(message_, kNameSize + length);
}

// The receive thread reads own_ without this lock, so it must not be running any more, or not yet,
// when this is called.
void kvx_SnmpSubAgent::closeMailboxes() {
  std::lock_guard hold(masterWrites_);
  if (master_) master_->close();
  master_.reset();
  if (own_) own_->close();
  own_.reset();
}

// connectSeconds limits only the wait for the answer to Open; the wait for the master's mailbox
// has no limit. The order matters: the name goes to the master first, then the own mailbox is
// created, then Open is sent, whose answer arrives in that mailbox.
Status kvx_SnmpSubAgent::connect(int connectSeconds) {
  // The master may not be up yet: wait for its mailbox, without spinning.
  auto master = std::make_unique<kvx_LocalMailbox>(kMasterMailbox);
  while (master->open() != kvx_IPC::Success) kvx::platform::sleepMilliseconds(kMasterRetryPause);
  {
    std::lock_guard hold(masterWrites_);
    // Stored only once it is open, so writers never see an unopened mailbox.
    master_ = std::move(master);
  }

  if (!writeToMaster(reinterpret_cast<const uint8_t*>(name_), kNameSize)) {
    kvx::platform::debugOutput("kvx_SnmpSubAgent::connect - name not sent.\n");
    return NameNotSent;
  }

  const std::string ownName(getName());
  for (int attempt = 0; attempt < kOwnMailboxAttempts && !own_; ++attempt) {
    kvx::platform::sleepMilliseconds(kOwnMailboxPause);
    auto own = std::make_unique<kvx_LocalMailbox>(ownName.c_str(), kMessageSize, 1);
    if (own->create() == kvx_IPC::Success) own_ = std::move(own);
  }
  if (!own_) {
    kvx::platform::debugOutput("kvx_SnmpSubAgent::connect - own mailbox not created.\n");
    closeMailboxes();
    return MailboxNotCreated;
  }

  // The receive thread sets this event on each Response, so it has to exist before startReceiver.
  responseEvent_ = kvx::platform::Event::createUnnamed(kvx::platform::EventReset::Auto, false);
  if (!responseEvent_) {
    closeMailboxes();
    return EventNotCreated;
  }

  agentx::Pdu open;
  open.type = agentx::kOpen;
  open.flags = static_cast<uint8_t>(byteOrder_);
  open.packetId = 0;
  // AgentX carries the timeout as one byte of seconds: 500 gives 0 and is raised to 1, 15000 gives
  // 15, and 400000 gives 400 and is cut to 255.
  open.timeout = static_cast<uint8_t>(std::clamp(timeout_ / 1000, 1, 255));
  open.description.assign(description_, static_cast<size_t>(std::find(description_, description_ + kDescriptionSize, '\0') - description_));
  // The same layout as in sendToMaster, built here so that a failed encoding and a failed write
  // return different statuses.
  std::memcpy(message_, name_, kNameSize);
  const size_t length = agentx::encode(open, message_ + kNameSize, kMessageSize - kNameSize);
  if (length == 0) {
    closeMailboxes();
    return OpenNotEncoded;
  }
  if (!writeToMaster(message_, kNameSize + length)) {
    kvx::platform::debugOutput("kvx_SnmpSubAgent::connect - Open not sent.\n");
    return OpenNotSent;
  }

  uint8_t reply[kMessageSize];
  int32_t replyLength = 0;
  std::optional<agentx::Pdu> answer;
  // Read directly, because the receive thread is not running yet; if it were, it would take the
  // Response itself. Only one message is read, and anything but a Response counts as no answer.
  if (own_->read(reply, kMessageSize, &replyLength, waitMilliseconds(connectSeconds)) == kvx_IPC::Success)
    answer = agentx::decode(reply, static_cast<size_t>(replyLength));
  if (!answer || answer->type != agentx::kResponse) {
    kvx::platform::debugOutput("kvx_SnmpSubAgent::connect - no answer to Open.\n");
    closeMailboxes();
    return NoOpenResponse;
  }
  sessionId_ = answer->sessionId;
  if (answer->error != 0) {
    closeMailboxes();
    // The master's AgentX error code is returned as the status value itself.
    return static_cast<Status>(answer->error);
  }
  // Comes last because the thread uses own_, sessionId_ and responseEvent_ without waiting for
  // them.
  startReceiver();
  return Success;
}

void kvx_SnmpSubAgent::startReceiver() {
  thread_ = kvx::platform::Thread::start([this] { receiveLoop(); }, 2);
  threadId_ = thread_ ? thread_.id() : 0;
}

// Tells the master first, then stops the receive thread, and only then releases what that thread
// uses. It must not run on the receive thread, for instance from an access object, since it waits
// for that thread to end.
void kvx_SnmpSubAgent::close() {
  if (master_) {
    agentx::Pdu close;
    close.type = agentx::kClose;
    close.flags = static_cast<uint8_t>(byteOrder_);
    close.sessionId = sessionId_;
    close.packetId = packetId_++;
    close.reason = agentx::kReasonShutdown;
    if (!sendToMaster(close)) kvx::platform::debugOutput("kvx_SnmpSubAgent::close - Close not sent.\n");

    if (thread_) {
      // The receive thread owns the reading side of the own mailbox: the
      // Close goes in through a writer of its own, and is retried while
      // the mailbox is full and the thread is still there to empty it.
      uint8_t bare[kMessageSize];
      // Encoded without the leading name, because receiveLoop decodes its messages from the first
      // byte.
      const size_t length = agentx::encode(close, bare, sizeof bare);
      kvx_LocalMailbox writer(std::string(getName()).c_str(), kMessageSize, 1);
      if (length != 0 && writer.open() == kvx_IPC::Success) {
        // join(0) only checks whether the thread has ended; if it has, nobody empties the mailbox
        // and retrying would never finish.
        while (writer.write(bare, static_cast<int32_t>(length)) == kvx_IPC::Full && !thread_.join(0))
          kvx::platform::sleepMilliseconds(kFullRetryPause);
        writer.close();
      }
    }
  }
  if (thread_) (void)thread_.join(kvx::platform::kInfinite);
  closeMailboxes();
  // Closed after the join, as the receive thread may set the event until it ends.
  responseEvent_.close();
}
