// The AgentX bridge: the master side of the sub-agents' mailboxes, relaying
// each sub-agent's PDUs to the device agent's AgentX socket and back, and
// standing in for each side while the other restarts.
//
// Sub-agents write to the mailbox "AGENTX_MASTER" (created here, default
// limits): each message is a 20-byte zero-filled name, which is also the
// name of the sub-agent's own mailbox, optionally followed by one AgentX PDU
// (the whole message at most 1500 bytes). The bridge keeps one stream
// connection to the agent per sub-agent name, so the agent sees each
// sub-agent as an AgentX sub-agent of its own:
//   - a bare name announces a (new) sub-agent: any connection and book of
//     an earlier one of that name are dropped;
//   - a PDU goes to that name's connection (opened if needed) unchanged but
//     for the session id in its header (session_book.h);
//   - every PDU the agent sends on a connection goes the same way, as one
//     message, into the sub-agent's own mailbox.
// PDUs are cut from the agent's stream by their header; a PDU whose header
// lies (bad version or type, a length that does not match the message or
// makes it too big for a mailbox) is dropped with a debug line.
//
// The agent restarting: each sub-agent's book remembers its sessions and
// registrations. When the agent's connections end, what the agent left
// unanswered is answered in its place and the bridge tries to connect again
// every reconnect interval; once it can, it re-opens each session and
// replays its registrations (taking the Responses itself) before anything
// else passes. Meanwhile the bridge answers the sub-agents in the agent's
// place, so one that starts while the agent is down opens and registers as
// usual and is replayed with the rest.
//
// A sub-agent that goes away loses its connection, so the agent drops its
// registrations: once it has spoken, its mailbox is held open and every
// probe interval the bridge asks whether anyone but itself still holds it.
//
// The bridge dying: the sub-agents keep the master mailbox open, so it
// outlives the bridge, and what they write meanwhile waits in it. Each
// change to a book is saved to the book file, if one is named (book_file.h),
// before the sub-agent hears of it. A bridge that finds the master mailbox
// there takes it over (kvx_LocalMailbox::takeOver) and reads the book file:
// each sub-agent in it whose own mailbox is still held gets its book back
// and is replayed to the agent like after an agent restart, so the session
// ids the sub-agents know keep their meaning. Answers to requests of the
// agent's connections of the dead bridge are dropped, as after an agent
// restart. Without a readable book the mailbox is not taken over: the
// sub-agents' sessions cannot be told to the agent again.
//
// What the bridge knows of each sub-agent (registered subtrees, requests
// served, last error) goes into the status file, if one is named: JSON,
// replaced whole, at most every half second while something changes:
//   {"agent_connected": bool, "sub_agents": [{"name", "connected",
//    "sessions", "subtrees": [..], "requests_served", "last_error"}]}
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kvx/ipc/local_mailbox.h"
#include "kvx/platform/file_lock.h"
#include "kvx/platform/file_lock.h"
#include "kvx/platform/unix_stream.h"
#include "session_book.h"

namespace kvx::agentx {

struct BridgeOptions {
  std::string agentSocket;            // the agent's AgentX socket path
  uint32_t probeIntervalMs = 1000;    // how often silent sub-agents are checked
  uint32_t reconnectIntervalMs = 100; // how often a lost agent is tried again
  std::filesystem::path statusFile;   // empty: none
  // Where the books are kept for a successor; empty: nowhere, and an
  // existing master mailbox is not taken over.
  std::filesystem::path bookFile;
};

enum class OpenOutcome {
  Created,       // a new master mailbox
  TookOver,      // that of a bridge before, with its books
  Busy,          // held by someone it cannot be taken from (yet)
  SessionsLost,  // held, but the books that go with it cannot be read
};

class SubAgentLink;
struct AgentConnection;

class Bridge {
public:
  static constexpr const char* kMasterMailbox = "AGENTX_MASTER";

  explicit Bridge(BridgeOptions options);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Creates the master mailbox, or takes over that of a bridge that ended
  // together with its books; the reason with anything else. Only one bridge
  // per book file: another one running makes it Busy.
  [[nodiscard]] OpenOutcome open(std::string* why);
  // Relays until `keepGoing` returns false (asked a few times a second),
  // then closes every connection.
  void run(const std::function<bool()>& keepGoing);

private:
  using LinkPtr = std::shared_ptr<SubAgentLink>;
  using ConnectionPtr = std::shared_ptr<AgentConnection>;

  // The master mailbox's side.
  void relayFromSubAgents(const std::function<bool()>& keepGoing);
  void handleMessage(const uint8_t* message, size_t length);
  void fromSubAgent(const LinkPtr& link, PduBytes pdu);
  void probeSubAgents();
  LinkPtr linkFor(const std::string& name, bool fresh);
  void endLink(const LinkPtr& link, const char* why);

  // The agent's side.
  void relayFromAgent();
  void fromAgent(const LinkPtr& link, const ConnectionPtr& connection, PduBytes pdu);
  void connectionLost(const LinkPtr& link, const ConnectionPtr& connection, const std::string& why);
  void reconnectAway(const std::vector<LinkPtr>& links);
  // With the link's lock held: connects and replays its book; true when the
  // link has a connection in use.
  bool connect(SubAgentLink& link);
  [[nodiscard]] bool replay(SubAgentLink& link, AgentConnection& connection);
  [[nodiscard]] bool awaitResponse(AgentConnection& connection, uint32_t packetId, PduBytes* response);
  void deliverAll(const LinkPtr& link, const std::vector<PduBytes>& pdus);
  void wakeAgentSide();

  void publishStatus();
  // Saves the books when they changed since last saved. Called with no
  // lock held.
  void saveBooks();
  // Takes in the books of the bridge before; false when there are none.
  [[nodiscard]] bool recoverBooks(std::string* why);

  BridgeOptions options_;
  platform::FileLock onlyBridge_;
  kvx_LocalMailbox master_;
  std::mutex saveMutex_;  // guards savedBook_; taken before mutex_
  std::string savedBook_;
  std::mutex mutex_;  // guards links_ and running_
  std::map<std::string, LinkPtr> links_;
  bool running_ = false;
  // Written to make the agent's side look at its connections again.
  platform::UnixStream wakeWriter_;
  platform::UnixStream wakeReader_;
  std::atomic<uint32_t> nextOwnPacket_{0xB7000001};
  std::atomic<bool> statusChanged_{true};
  std::atomic<bool> agentConnected_{false};
};

}  // namespace kvx::agentx
