// One sub-agent as the bridge knows it: its name (also its mailbox's), its
// connection to the agent, and the book of its sessions (session_book.h).
//
// The sub-agent's own mailbox is opened once, at the first PDU for it, and
// kept open: opening it for every PDU costs a round of system calls each
// time. Holding it keeps the mailbox alive after its owner died, so the
// bridge asks the platform whether anyone else still holds it (gone()) and
// lets go of it once nobody does, or when the name is announced anew (a
// restarted sub-agent must be able to create its mailbox again).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kvx/ipc/local_mailbox.h"
#include "kvx/platform/unix_stream.h"
#include "pdu_stream.h"
#include "session_book.h"

namespace kvx::agentx {

// One connection to the agent's AgentX socket.
struct AgentConnection {
  explicit AgentConnection(platform::UnixStream connected) : stream(std::move(connected)) {}
  platform::UnixStream stream;
  // The agent's side cut into PDUs; read by one thread at a time (the one
  // replaying the book before the connection is in use, then the agent
  // side's reader).
  PduStream fromAgent;
  // PDUs of the agent read while the book was replayed, to be handled
  // before anything read later. Guarded by the link's lock.
  std::vector<PduBytes> backlog;
};

enum class Delivery { Delivered, Dropped, Gone };

class SubAgentLink {
public:
  explicit SubAgentLink(std::string name) : name_(std::move(name)) {}
  ~SubAgentLink() { letGo(); }
  SubAgentLink(const SubAgentLink&) = delete;
  SubAgentLink& operator=(const SubAgentLink&) = delete;

  const std::string& name() const { return name_; }

  // Guards connection, book and spoke.
  std::mutex lock;
  // Empty while the agent is away (or before the first PDU).
  std::shared_ptr<AgentConnection> connection;
  SessionBook book;
  // Set once the sub-agent sent a PDU: its own mailbox exists from then on,
  // so a failed open means it is gone.
  bool spoke = false;

  // Puts one PDU into the sub-agent's mailbox. Any thread.
  Delivery deliver(const PduBytes& pdu);
  // True once the sub-agent is gone: its mailbox no longer exists, or
  // nobody but the bridge holds it. Any thread.
  bool gone();
  // Closes the mailbox, if open. Any thread.
  void letGo();

private:
  std::string name_;
  std::mutex mailboxLock_;  // guards mailbox_; taken after `lock`, never before
  std::unique_ptr<kvx_LocalMailbox> mailbox_;
};

}  // namespace kvx::agentx
