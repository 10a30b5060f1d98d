/*
 * Plays the AgentX master on one background thread: serve() takes each message from the mailbox,
 * splits it into name and PDU, records it in received_, lets answer() reply and then wakes the
 * waiting tests. Test threads look at the same record through received(), waitFor() and
 * responseAfter(), with mutex_ guarding it and stop_. Requests from tests leave through send() and
 * sendBytes() on the caller's own thread, and their Responses come back through serve() like other
 * messages.
 */
#include "fake_agentx_master.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "kvx/platform/clock.h"

namespace kvx::test {

namespace {

constexpr auto kPatience = std::chrono::seconds(10);
constexpr size_t kNameSize = 20;

}  // namespace

FakeAgentxMaster::FakeAgentxMaster(Options options)
    : options_(options), mailbox_("AGENTX_MASTER", options.maxMsgSize, options.maxMsgs) {
  // The mailbox exists before the thread starts, so a sub-agent can open it as soon as the
  // constructor returns, and a throw here leaves no thread to join.
  if (mailbox_.create() != kvx_IPC::Success) throw std::runtime_error("AGENTX_MASTER exists already");
  thread_ = std::thread([this] { serve(); });
}

FakeAgentxMaster::~FakeAgentxMaster() {
  {
    std::lock_guard hold(mutex_);
    stop_ = true;
  }
  // The thread reads the mailbox until it sees stop_, so it must end before the mailbox is closed.
  thread_.join();
  (void)mailbox_.close();
}

void FakeAgentxMaster::serve() {
  std::vector<uint8_t> buffer(static_cast<size_t>(options_.maxMsgSize));
  for (;;) {
    {
      std::lock_guard hold(mutex_);
      if (stop_) return;
    }
    int32_t length = 0;
    if (mailbox_.read(buffer.data(), static_cast<int32_t>(buffer.size()), &length, 20) != kvx_IPC::Success) continue;
    Message message;
    message.length = static_cast<size_t>(length);
    const size_t nameBytes = std::min<size_t>(kNameSize, message.length);
    message.name.assign(reinterpret_cast<const char*>(buffer.data()), nameBytes);
    // Cuts the padding: "abc" followed by 17 zero bytes is 20 characters before this and 3 after.
    // A name that fills the whole field ends at the string's own terminator.
    message.name.resize(std::strlen(message.name.c_str()));
    if (message.length > kNameSize) message.pdu = agentx::decode(buffer.data() + kNameSize, message.length - kNameSize);
    // Recorded before it is answered: a sub-agent that has its answer may
    // rely on the master having seen what it answered.
    {
      std::lock_guard hold(mutex_);
      received_.push_back(message);
    }
    answer(message);
    if (options_.onMessage) options_.onMessage(message);
    arrived_.notify_all();
  }
}

void FakeAgentxMaster::answer(const Message& message) {
  if (!message.pdu) return;
  const agentx::Pdu& pdu = *message.pdu;
  agentx::Pdu response;
  response.type = agentx::kResponse;
  // An Open has no session yet and gets the configured one; other requests get their own number
  // back.
  response.sessionId = pdu.type == agentx::kOpen ? options_.sessionId : pdu.sessionId;
  response.transactionId = pdu.transactionId;
  response.packetId = pdu.packetId;
  response.flags = pdu.flags & agentx::kFlagNetworkByteOrder;
  switch (pdu.type) {
    case agentx::kOpen:
      if (!options_.answerOpen) return;
      response.error = options_.openError;
      break;
    case agentx::kRegister:
      response.error = options_.registerError;
      break;
    case agentx::kUnregister:
      response.error = options_.unregisterError;
      break;
    default:
      // Other types get no reply, among them the Responses to the tests' own requests.
      return;
  }
  send(message.name, response);
}

bool FakeAgentxMaster::sendBytes(const std::string& subAgent, const std::vector<uint8_t>& bytes) {
  kvx_LocalMailbox writer(subAgent.c_str());
  if (writer.open() != kvx_IPC::Success) return false;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    kvx_IPC::Status status = writer.write(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (status == kvx_IPC::Success) break;
    if (status != kvx_IPC::Full || std::chrono::steady_clock::now() > deadline) return false;
    kvx::platform::sleepMilliseconds(2);
  }
  (void)writer.close();
  return true;
}

bool FakeAgentxMaster::send(const std::string& subAgent, agentx::Pdu pdu) {
  if ((pdu.flags & agentx::kFlagNetworkByteOrder) == 0) pdu.flags |= options_.byteOrder;
  std::vector<uint8_t> bytes(4096);
  const size_t length = agentx::encode(pdu, bytes.data(), bytes.size());
  if (length == 0) return false;
  bytes.resize(length);
  return sendBytes(subAgent, bytes);
}

std::vector<FakeAgentxMaster::Message> FakeAgentxMaster::received() const {
  std::lock_guard hold(mutex_);
  return received_;
}

std::optional<FakeAgentxMaster::Message> FakeAgentxMaster::waitFor(
    const std::function<bool(const Message&)>& match) const {
  // match runs with mutex_ held, so it must not call received() or a waiting method of this
  // object. Messages recorded before the call count too.
  std::unique_lock hold(mutex_);
  std::optional<Message> found;
  arrived_.wait_for(hold, kPatience, [&] {
    for (const Message& message : received_)
      if (match(message)) {
        found = message;
        return true;
      }
    return false;
  });
  return found;
}

std::optional<FakeAgentxMaster::Message> FakeAgentxMaster::responseAfter(size_t from) const {
  std::unique_lock hold(mutex_);
  std::optional<Message> found;
  arrived_.wait_for(hold, kPatience, [&] {
    // The search includes index from itself: with 3 messages recorded, passing 3 skips them and
    // accepts the fourth.
    for (size_t i = from; i < received_.size(); ++i)
      if (received_[i].pdu && received_[i].pdu->type == agentx::kResponse) {
        found = received_[i];
        return true;
      }
    return false;
  });
  return found;
}

std::optional<agentx::Pdu> FakeAgentxMaster::request(const std::string& subAgent, agentx::Pdu pdu) {
  if (pdu.packetId == 0) pdu.packetId = nextPacketId();
  const uint32_t packetId = pdu.packetId;
  if (!send(subAgent, pdu)) return std::nullopt;
  // The whole record is searched, so a packet ID chosen by the caller must not repeat one already
  // answered, or the old Response is returned. IDs from nextPacketId() start at 1001.
  std::optional<Message> reply = waitFor([packetId](const Message& m) {
    return m.pdu && m.pdu->type == agentx::kResponse && m.pdu->packetId == packetId;
  });
  if (!reply) return std::nullopt;
  return reply->pdu;
}

}  // namespace kvx::test
