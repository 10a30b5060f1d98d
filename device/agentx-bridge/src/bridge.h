// The AgentX bridge: the master side of the sub-agents' mailboxes, relaying
// each sub-agent's PDUs to the device agent's AgentX socket and back.
//
// Sub-agents write to the mailbox "AGENTX_MASTER" (created here, default
// limits): each message is a 20-byte zero-filled name, which is also the
// name of the sub-agent's own mailbox, optionally followed by one AgentX PDU
// (the whole message at most 1500 bytes). The bridge keeps one stream
// connection to the agent per sub-agent name, so the agent sees each
// sub-agent as an AgentX sub-agent of its own:
//   - a bare name announces a (new) sub-agent: any connection of an earlier
//     one of that name is closed and a fresh one opened;
//   - a PDU goes to that name's connection unchanged (opened if needed);
//   - every PDU the agent sends on a connection goes unchanged, as one
//     message, into the sub-agent's own mailbox.
// PDUs are cut from the agent's stream by their header; a PDU whose header
// lies (bad version or type, a length that does not match the message or
// makes it too big for a mailbox) is dropped with a debug line.
//
// A sub-agent that goes away loses its connection, so the agent drops its
// registrations: its mailbox is opened for each PDU and closed again, never
// held, and once the sub-agent has sent a PDU (its mailbox exists from then
// on) the bridge tries to open it every probe interval; a mailbox that no
// longer exists, or whose owner closed it, ends the session.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kvx/ipc/local_mailbox.h"

namespace kvx::agentx {

struct BridgeOptions {
  std::string agentSocket;          // the agent's AgentX socket path
  uint32_t probeIntervalMs = 1000;  // how often silent sub-agents are checked
};

class Session;

class Bridge {
public:
  static constexpr const char* kMasterMailbox = "AGENTX_MASTER";

  explicit Bridge(BridgeOptions options);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Creates the master mailbox; false with the reason when another process
  // still holds one of that name.
  [[nodiscard]] bool open(std::string* why);
  // Relays until `keepGoing` returns false (asked a few times a second),
  // then closes every session.
  void run(const std::function<bool()>& keepGoing);

private:
  void relayFromSubAgents(const std::function<bool()>& keepGoing);
  void relayFromAgent();
  void handleMessage(const uint8_t* message, size_t length);
  void probeSubAgents();
  std::shared_ptr<Session> sessionFor(const std::string& name, bool fresh);
  void endSession(const std::shared_ptr<Session>& session, const char* why);

  BridgeOptions options_;
  kvx_LocalMailbox master_;
  std::mutex mutex_;  // guards sessions_
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  bool running_ = false;
};

}  // namespace kvx::agentx
