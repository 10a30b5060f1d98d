#include "bridge.h"

#include <vector>

#include "agentx_header.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/thread.h"
#include "pdu_stream.h"
#include "session.h"

namespace kvx::agentx {

namespace {

using platform::debugOutputf;

constexpr size_t kNameSize = 20;
// A sub-agent's own mailbox: one message of up to 1500 bytes.
constexpr int32_t kSubAgentMaxMsgSize = 1500;
constexpr int32_t kSubAgentMaxMsgs = 1;
// How long the loops wait before looking at their stop flag again.
constexpr uint32_t kPollMs = 200;
// A sub-agent's mailbox holds one message; the next waits until it has
// read the last. One that does not read for this long loses the PDU.
constexpr uint32_t kFullMailboxPatienceMs = 2000;

enum class Delivery { Delivered, Dropped, Gone };

// The name in the first 20 bytes: up to the first zero byte.
std::string nameOf(const uint8_t* message) {
  size_t length = 0;
  while (length < kNameSize && message[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(message), length);
}

// Opens the sub-agent's mailbox for one write and lets go of it again: a
// bridge that held it would keep it alive after its owner died.
Delivery deliver(const std::string& name, const uint8_t* pdu, size_t length) {
  try {
    kvx_LocalMailbox mailbox(name.c_str(), kSubAgentMaxMsgSize, kSubAgentMaxMsgs);
    if (mailbox.open() != kvx_IPC::Success) return Delivery::Gone;
    const uint32_t start = platform::tickCount();
    for (;;) {
      switch (mailbox.write(pdu, static_cast<int32_t>(length))) {
        case kvx_IPC::Success:
          (void)mailbox.close();
          return Delivery::Delivered;
        case kvx_IPC::Closed:
          (void)mailbox.close();
          return Delivery::Gone;
        case kvx_IPC::Full:
          if (platform::tickCount() - start < kFullMailboxPatienceMs) {
            platform::sleepMilliseconds(2);
            continue;
          }
          (void)mailbox.close();
          debugOutputf("kvx-agentx-bridge: %s does not read its mailbox; a PDU for it is dropped\n", name.c_str());
          return Delivery::Dropped;
        default:
          (void)mailbox.close();
          return Delivery::Dropped;
      }
    }
  } catch (const StatusException& e) {
    debugOutputf("kvx-agentx-bridge: the mailbox of %s failed (0x%08X)\n", name.c_str(), e.code());
    return Delivery::Gone;
  }
}

// True while the sub-agent's mailbox exists and is open for writing.
bool mailboxAlive(const std::string& name) {
  try {
    kvx_LocalMailbox mailbox(name.c_str(), kSubAgentMaxMsgSize, kSubAgentMaxMsgs);
    if (mailbox.open() != kvx_IPC::Success) return false;
    (void)mailbox.close();
    return true;
  } catch (const StatusException&) {
    return false;
  }
}

}  // namespace

Bridge::Bridge(BridgeOptions options) : options_(std::move(options)), master_(kMasterMailbox) {}

Bridge::~Bridge() {
  std::lock_guard lock(mutex_);
  for (auto& [name, session] : sessions_) session->stream().shutdown();
  sessions_.clear();
}

bool Bridge::open(std::string* why) {
  const kvx_IPC::Status status = master_.create();
  if (status == kvx_IPC::Success) return true;
  *why = status == kvx_IPC::AlreadyExists
             ? "the mailbox AGENTX_MASTER exists already (another bridge, or sub-agents of one that ended)"
             : "the mailbox AGENTX_MASTER cannot be created";
  return false;
}

void Bridge::run(const std::function<bool()>& keepGoing) {
  running_ = true;
  platform::Thread agentSide = platform::Thread::start([this] { relayFromAgent(); });
  relayFromSubAgents(keepGoing);
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    // The agent drops each sub-agent's registrations when its stream ends.
    for (auto& [name, session] : sessions_) session->stream().shutdown();
    sessions_.clear();
  }
  (void)agentSide.join(platform::kInfinite);
  (void)master_.close();
}

void Bridge::relayFromSubAgents(const std::function<bool()>& keepGoing) {
  // Big enough for anything the mailbox holds, so an oversized message is
  // read and refused here rather than discarded by the mailbox unseen.
  std::vector<uint8_t> buffer(kvx_LocalMailbox::kDefaultMaxMsgSize * kvx_LocalMailbox::kDefaultMaxMsgs);
  uint32_t lastProbe = platform::tickCount();
  while (keepGoing()) {
    int32_t length = 0;
    try {
      if (master_.read(buffer.data(), static_cast<int32_t>(buffer.size()), &length, kPollMs) == kvx_IPC::Success)
        handleMessage(buffer.data(), static_cast<size_t>(length));
    } catch (const StatusException& e) {
      debugOutputf("kvx-agentx-bridge: reading AGENTX_MASTER failed (0x%08X)\n", e.code());
    }
    if (platform::tickCount() - lastProbe >= options_.probeIntervalMs) {
      probeSubAgents();
      lastProbe = platform::tickCount();
    }
  }
}

void Bridge::handleMessage(const uint8_t* message, size_t length) {
  if (length < kNameSize || message[0] == 0) {
    debugOutputf("kvx-agentx-bridge: a message of %zu bytes without a sub-agent name is dropped\n", length);
    return;
  }
  const std::string name = nameOf(message);
  if (length == kNameSize) {
    debugOutputf("kvx-agentx-bridge: sub-agent %s announced\n", name.c_str());
    (void)sessionFor(name, true);
    return;
  }
  const std::span<const uint8_t> pdu(message + kNameSize, length - kNameSize);
  const std::optional<Header> header = readHeader(pdu);
  std::string fault = header ? headerFault(*header, kMaxPduSize - kNameSize) : "shorter than a PDU header";
  if (fault.empty() && header->pduSize() != pdu.size())
    fault = "payload length " + std::to_string(header->payloadLength) + " does not match the " +
            std::to_string(pdu.size() - kHeaderSize) + " bytes after the header";
  if (!fault.empty()) {
    debugOutputf("kvx-agentx-bridge: a PDU from %s is dropped: %s\n", name.c_str(), fault.c_str());
    return;
  }
  std::shared_ptr<Session> session = sessionFor(name, false);
  if (!session) return;
  session->markSpoke();
  if (session->stream().sendAll(pdu.data(), pdu.size()) != 0) endSession(session, "the agent closed its connection");
}

std::shared_ptr<Session> Bridge::sessionFor(const std::string& name, bool fresh) {
  {
    std::lock_guard lock(mutex_);
    auto found = sessions_.find(name);
    if (found != sessions_.end()) {
      if (!fresh) return found->second;
      found->second->stream().shutdown();
      sessions_.erase(found);
    }
  }
  platform::UnixStream stream;
  if (uint32_t failure = platform::UnixStream::connect(options_.agentSocket, &stream)) {
    debugOutputf("kvx-agentx-bridge: no connection to the agent for %s (socket error %u)\n", name.c_str(), failure);
    return nullptr;
  }
  auto session = std::make_shared<Session>(name, std::move(stream));
  std::lock_guard lock(mutex_);
  sessions_[name] = session;
  return session;
}

void Bridge::endSession(const std::shared_ptr<Session>& session, const char* why) {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(session->name());
  if (found == sessions_.end() || found->second != session) return;
  debugOutputf("kvx-agentx-bridge: session of %s ends: %s\n", session->name().c_str(), why);
  // The reader thread may be waiting on the stream: shutting it down wakes
  // it; the descriptor closes with the last reference.
  session->stream().shutdown();
  sessions_.erase(found);
}

void Bridge::probeSubAgents() {
  std::vector<std::shared_ptr<Session>> sessions;
  {
    std::lock_guard lock(mutex_);
    for (auto& [name, session] : sessions_)
      if (session->spoke()) sessions.push_back(session);
  }
  for (const auto& session : sessions)
    if (!mailboxAlive(session->name())) endSession(session, "its mailbox is gone");
}

void Bridge::relayFromAgent() {
  std::vector<uint8_t> chunk(4096);
  for (;;) {
    std::vector<std::shared_ptr<Session>> sessions;
    std::vector<int> handles;
    {
      std::lock_guard lock(mutex_);
      if (!running_) return;
      for (auto& [name, session] : sessions_) {
        sessions.push_back(session);
        handles.push_back(session->stream().handle());
      }
    }
    std::vector<bool> ready;
    if (sessions.empty()) {
      platform::sleepMilliseconds(20);
      continue;
    }
    if (platform::waitReadable(handles, kPollMs, &ready) != 0) continue;
    for (size_t i = 0; i < sessions.size(); ++i) {
      if (!ready[i]) continue;
      Session& session = *sessions[i];
      size_t got = 0;
      if (session.stream().receive(chunk.data(), chunk.size(), &got) != 0 || got == 0) {
        endSession(sessions[i], "the agent closed its connection");
        continue;
      }
      for (const StreamEvent& event : session.fromAgent().feed(std::span(chunk.data(), got))) {
        if (event.kind == StreamEvent::Kind::Dropped) {
          debugOutputf("kvx-agentx-bridge: a PDU from the agent for %s is dropped: %s\n", session.name().c_str(),
                       event.fault.c_str());
        } else if (event.kind == StreamEvent::Kind::OutOfStep) {
          // Without a header to trust, there is no telling where the next
          // PDU starts.
          debugOutputf("kvx-agentx-bridge: the agent's stream for %s cannot be followed: %s\n",
                       session.name().c_str(), event.fault.c_str());
          endSession(sessions[i], "the agent's stream is out of step");
        } else if (deliver(session.name(), event.pdu.data(), event.pdu.size()) == Delivery::Gone) {
          endSession(sessions[i], "its mailbox is gone");
          break;
        }
      }
    }
  }
}

}  // namespace kvx::agentx
