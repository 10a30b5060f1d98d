// What the bridge keeps of one sub-agent's dealings with the agent, so that
// it can stand in for the sub-agent when the agent restarts, and for the
// agent while it is away.
//
// The book holds each session the sub-agent opened (its Open PDU, the id the
// sub-agent was given and the id the agent uses for it now) and each
// registration the agent accepted in it (the Register PDU), less those the
// sub-agent unregistered. The sub-agent keeps using the ids it was given:
// every PDU passing through has the session id in its header rewritten,
// sub-agent -> agent and back, so a session the bridge re-opened with a new
// id looks unchanged to the sub-agent.
//
// While connected, toAgent() and fromAgent() follow the traffic: requests
// of the sub-agent wait for their Response to update the book; requests of
// the agent are remembered until the sub-agent answers them, and an answer
// to a request nobody asked (one of an agent that went away) is not passed
// on. While the agent is away, answerInPlace() answers the sub-agent as the
// agent would: an Open gets a session id of the bridge's own, a Register or
// Unregister is taken into the book and answered 0, a Response is dropped,
// anything else is answered processingError. Once the agent is back, the
// bridge replays the book (sessions() and reopened()/refused()).
//
// Not thread-safe: the owner serialises all calls. PDUs passed in must have
// passed the header checks (version 1, a known type, the length they say).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvx::agentx {

using PduBytes = std::vector<uint8_t>;

struct Registration {
  PduBytes pdu;         // the Register PDU as the sub-agent sent it
  std::string key;      // what an Unregister names: context, priority, subtree and range
  std::string subtree;  // for people: the OID, a range as [first-last]
};

struct BookedSession {
  uint32_t subAgentId = 0;  // the id the sub-agent knows
  uint32_t agentId = 0;     // the agent's id for it now; 0 while it has none
  PduBytes open;            // the Open PDU as the sub-agent sent it
  std::vector<Registration> registrations;
};

// The registration a Register or Unregister PDU names; empty when its body
// cannot be read.
std::optional<Registration> readRegistration(const PduBytes& pdu);

class SessionBook {
public:
  // A sub-agent's PDU on its way to the agent: false when it must not go
  // (an answer to a request the present agent never made). Its session id
  // is rewritten to the agent's.
  [[nodiscard]] bool toAgent(PduBytes& pdu);
  // An agent's PDU on its way to the sub-agent: the book takes in what it
  // answers or closes, and its session id is rewritten to the sub-agent's.
  void fromAgent(PduBytes& pdu);

  // The answer the bridge gives in the agent's place, if any.
  std::optional<PduBytes> answerInPlace(const PduBytes& pdu);
  // The agent's connection ended: what it left unanswered is answered in
  // its place (for the sub-agent, in order), and no session has an agent id
  // any more.
  std::vector<PduBytes> agentLost();

  // Takes in the sessions a bridge before this one kept (book_file.h), to
  // be replayed like any others; none has an agent id yet.
  void restore(std::vector<BookedSession> sessions);

  // For the replay: every session, to re-open each with the agent in order.
  std::vector<BookedSession>& sessions() { return sessions_; }
  const std::vector<BookedSession>& sessions() const { return sessions_; }
  // The agent refused the replay of the session at `index` (also when it
  // did not answer): it is gone from the book.
  void dropSession(size_t index, const std::string& why);
  // The agent refused the replay of one registration: it is gone too.
  void dropRegistration(BookedSession& session, size_t index, const std::string& why);

  bool empty() const { return sessions_.empty(); }
  // Requests of the agent the sub-agent answered while connected.
  uint64_t served() const { return served_; }
  std::vector<std::string> subtrees() const;
  const std::string& lastError() const { return lastError_; }
  void noteError(std::string error) { lastError_ = std::move(error); }

private:
  BookedSession* bySubAgentId(uint32_t id);
  BookedSession* byAgentId(uint32_t id);
  void removeSession(uint32_t subAgentId);
  void answered(const PduBytes& request, const PduBytes& response);

  std::vector<BookedSession> sessions_;
  // The sub-agent's requests sent to the agent, by packet id, in order.
  std::vector<std::pair<uint32_t, PduBytes>> pending_;
  // Packet ids of the agent's requests still to be answered.
  std::deque<uint32_t> asked_;
  uint32_t nextOwnId_ = 0x4B580001;
  uint64_t served_ = 0;
  std::string lastError_;
};

}  // namespace kvx::agentx
