// A stand-in for the device's AgentX master agent, for tests of sub-agents
// in the same process or in child processes of the same device instance.
//
// It creates the mailbox "AGENTX_MASTER" and, on its own thread, reads
// every message sub-agents send there: the bare 20-byte name, or the name
// followed by one AgentX PDU. It answers Open, Register and Unregister by
// itself (into the mailbox named by the sender, with the results the
// options give) and records everything. Tests send requests to a sub-agent
// with request() and get its Response back.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agentx/agentx_pdu.h"
#include "kvx/ipc/local_mailbox.h"

namespace kvx::test {

namespace agentx = kvx::snmp::agentx;

class FakeAgentxMaster {
public:
  struct Message {
    std::string name;                 // the sender, up to its first zero byte
    size_t length = 0;                // of the whole message
    std::optional<agentx::Pdu> pdu;   // absent for the bare name
  };

  struct Options {
    uint32_t sessionId = 42;
    uint16_t openError = 0;
    uint16_t registerError = 0;
    uint16_t unregisterError = 0;
    bool answerOpen = true;
    // Byte order of the master's own PDUs (requests and answers).
    uint8_t byteOrder = 0;
    // The master's mailbox limits.
    int32_t maxMsgSize = 1500;
    int32_t maxMsgs = 16;
    // Called on the master's thread for each message, after it is answered.
    std::function<void(const Message&)> onMessage;
  };

  FakeAgentxMaster() : FakeAgentxMaster(Options{}) {}
  explicit FakeAgentxMaster(Options options);
  ~FakeAgentxMaster();
  FakeAgentxMaster(const FakeAgentxMaster&) = delete;
  FakeAgentxMaster& operator=(const FakeAgentxMaster&) = delete;

  // Everything received so far, in order.
  std::vector<Message> received() const;
  // The first message received that matches, waiting up to 10 s for it.
  std::optional<Message> waitFor(const std::function<bool(const Message&)>& match) const;
  std::optional<Message> waitForType(uint8_t type) const {
    return waitFor([type](const Message& m) { return m.pdu && m.pdu->type == type; });
  }

  // Writes a PDU (its flags get the master's byte order unless the caller
  // set them) into the sub-agent's mailbox, retrying while it is full.
  bool send(const std::string& subAgent, agentx::Pdu pdu);
  // Writes raw bytes into the sub-agent's mailbox.
  bool sendBytes(const std::string& subAgent, const std::vector<uint8_t>& bytes);
  // send(), then waits for the Response with the same packetID.
  std::optional<agentx::Pdu> request(const std::string& subAgent, agentx::Pdu pdu);
  // The next Response that arrives after index `from` of received().
  std::optional<Message> responseAfter(size_t from) const;

  uint32_t nextPacketId() { return ++packetId_; }

private:
  void serve();
  void answer(const Message& message);

  Options options_;
  kvx_LocalMailbox mailbox_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Message> received_;
  bool stop_ = false;
  uint32_t packetId_ = 1000;
  std::thread thread_;
};

}  // namespace kvx::test
