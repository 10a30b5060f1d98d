// kvx_SnmpSubAgent: the AgentX session of a sub-agent with the device's
// master agent, over local mailboxes instead of a socket.
//
// The master reads the mailbox "AGENTX_MASTER"; each sub-agent owns a
// mailbox named after itself (1500-byte messages, one at a time) in which
// the master answers. Every message to the master is the 20-byte name
// field followed by one AgentX PDU (1500 bytes in all); the very first is
// the bare name, which announces the sub-agent. Messages from the master
// are bare PDUs.
//
// connect() opens the session: it waits (pausing 100 ms between attempts)
// until the master's mailbox exists, announces the name, creates the own
// mailbox, sends Open and waits connectSeconds for the answer. Then a
// receive thread serves the master's requests through the registration
// tree (registered subtree -> access object) until a Close arrives, which
// the master or close() sends. registerAccess()/unregisterAccess() send one
// Register/Unregister each and wait up to the session timeout for a
// Response; whichever Response arrives first answers the wait.
//
// Results (kvx_SnmpSubAgentStatus): 0, or for connect 249 (Open not sent),
// 250 (name not sent), 252 (own mailbox not created), 253 (event not
// created), 254 (Open not encoded), 255 (no answer in time); for
// registration 1 (not sent, or no master) and 5 (no answer in time); or the
// master's non-zero res.error (AgentX's 256-268 among them). After 249 both
// mailboxes stay open; after 253, 254, 255 and a refused Open both are
// closed.
//
// The session is not copyable: it owns a thread, mailboxes and a tree.
// The application thread runs connect, registration and close; the receive
// thread is the only one that calls access objects. The registration tree
// is locked while a request is served, so an access object that has been
// unregistered is never called again once unregisterAccess returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "kvx/ipc/local_mailbox.h"
#include "kvx/platform/event.h"
#include "kvx/platform/export.h"
#include "kvx/platform/thread.h"
#include "kvx/snmp/mib_tree.h"
#include "kvx/snmp/snmp_access.h"

namespace kvx::snmp::agentx {
struct Pdu;
}

class KVX_EXPORT kvx_SnmpSubAgent {
public:
  enum kvx_SnmpSubAgentStatus : int32_t {
    Success = 0,
    NotSent = 1,
    NoResponse = 5,
    OpenNotSent = 249,
    NameNotSent = 250,
    MailboxNotCreated = 252,
    EventNotCreated = 253,
    OpenNotEncoded = 254,
    NoOpenResponse = 255,
    // The master's AgentX errors arrive as they are.
    OpenFailed = 256,
    NotOpen = 257,
    UnsupportedContext = 262,
    DuplicateRegistration = 263,
    UnknownRegistration = 264,
    ParseError = 266,
    RequestDenied = 267,
    ProcessingError = 268,
  };

  static constexpr char kMasterMailbox[] = "AGENTX_MASTER";
  static constexpr int kNameSize = 20;
  static constexpr int kDescriptionSize = 80;
  static constexpr int kMessageSize = 1500;
  static constexpr uint32_t kDefaultConnectWaitTime = 60000;
  // The pause between two attempts to open the master's mailbox.
  static constexpr uint32_t kMasterRetryPause = 100;

  // timeout: milliseconds, for registration answers; the Open carries it
  // in whole seconds (at least 1).
  explicit kvx_SnmpSubAgent(int32_t timeout);
  // Ends the session as close() does when it is still open.
  ~kvx_SnmpSubAgent();
  kvx_SnmpSubAgent(const kvx_SnmpSubAgent&) = delete;
  kvx_SnmpSubAgent& operator=(const kvx_SnmpSubAgent&) = delete;

  // 0 for little-endian PDUs, 0x10 for network byte order.
  void setByteOrder(int32_t flags) { byteOrder_ = flags; }
  int32_t getByteOrder() const { return byteOrder_; }
  // Only stored; no wait of the runtime uses it.
  uint32_t getMBoxConnectWaitTime() const { return connectWaitTime_; }
  void setMBoxConnectWaitTime(uint32_t ms) { connectWaitTime_ = ms; }
  const kvx::platform::Thread& getThreadHandle() const { return thread_; }
  // The res.error of the last Response the receive thread took.
  kvx_SnmpSubAgentStatus getResponse() const { return static_cast<kvx_SnmpSubAgentStatus>(response_.load()); }
  int32_t getTimeout() const { return timeout_; }
  uint32_t getSessionId() const { return sessionId_; }

  // Stores the name (at most 20 bytes) and description (at most 80) in the
  // device's ANSI code page; false, and nothing stored, when either is too
  // long.
  [[nodiscard]] bool setIdentity(std::u16string_view name, std::u16string_view description);
  // The name as stored, up to its first zero byte.
  std::string_view getName() const;

  [[nodiscard]] kvx_SnmpSubAgentStatus connect(int connectSeconds);
  [[nodiscard]] kvx_SnmpSubAgentStatus registerAccess(kvx_SnmpAccess& access);
  [[nodiscard]] kvx_SnmpSubAgentStatus unregisterAccess(kvx_SnmpAccess& access);
  // Sends Close (reason 5) to the master and into the own mailbox, waits
  // for the receive thread to end and lets go of both mailboxes.
  void close();

  bool isConnected() const { return master_ != nullptr; }
  int registrationCount() const;

private:
  // Sends name + pdu, built in message_ (application thread only).
  [[nodiscard]] bool sendToMaster(const kvx::snmp::agentx::Pdu& pdu);
  // Writes one message to the master; a full mailbox is retried for a
  // while, since the master empties it as it goes.
  [[nodiscard]] bool writeToMaster(const uint8_t* data, size_t length);
  void receiveLoop();
  [[nodiscard]] kvx_SnmpSubAgentStatus registration(kvx_SnmpAccess& access, bool add);
  void addRegistration(kvx_SnmpAccess& access);
  void removeRegistration(kvx_SnmpAccess& access);
  void closeMailboxes();
  void startReceiver();

  int32_t timeout_;
  int32_t byteOrder_;
  char name_[kNameSize];
  char description_[kDescriptionSize];
  kvx::platform::Thread thread_;
  kvx::platform::Event responseEvent_;
  std::atomic<int32_t> response_;
  uint32_t threadId_;
  uint8_t message_[kMessageSize];
  uint32_t packetId_;
  uint32_t sessionId_;
  kvx_SnmpMibTree registrations_;
  mutable std::mutex registrationsLock_;
  std::unique_ptr<kvx_LocalMailbox> master_;
  std::unique_ptr<kvx_LocalMailbox> own_;
  std::mutex masterWrites_;
  uint32_t connectWaitTime_;
};
