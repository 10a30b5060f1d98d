// The receive thread's answer to each request of the master: Get, GetNext,
// GetBulk, TestSet, CommitSet, UndoSet and CleanupSet, with the one set
// transaction that may be pending between a TestSet and its CleanupSet.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "agentx/agentx_pdu.h"
#include "kvx/snmp/message.h"
#include "kvx/snmp/mib_tree.h"

namespace kvx::snmp::subagent {

class RequestServer {
public:
  // registrations maps registered OIDs to access objects; lock guards it
  // and is held while a request is served.
  RequestServer(const kvx_SnmpMibTree& registrations, std::mutex& lock);
  ~RequestServer();
  RequestServer(const RequestServer&) = delete;
  RequestServer& operator=(const RequestServer&) = delete;

  // The Response to send, or nullopt when none is due: after a CleanupSet,
  // and for PDU types that are no request.
  //
  // Transactions: a TestSet while another is pending is answered with error
  // 13 at index 1. A CommitSet or UndoSet whose transactionID is not that of
  // the pending TestSet (or with none pending) is answered with error 13 and
  // index 0; such a CleanupSet is ignored.
  //
  // GetBulk is answered as RFC 2741 lets a sub-agent do it: non-repeaters
  // as get-next once, then up to max-repetitions rounds of get-next for the
  // repeaters, each from the previous round's answers, ending early when
  // every repeater is at endOfMibView or the Response would not fit in
  // `responseCapacity` bytes.
  std::optional<agentx::Pdu> serve(const agentx::Pdu& request, uint32_t sessionId, uint8_t byteOrder,
                                   size_t responseCapacity);

  bool hasPendingTransaction() const { return pending_ != nullptr; }

private:
  std::optional<agentx::Pdu> serveBulk(const agentx::Pdu& request, uint32_t sessionId, uint8_t byteOrder,
                                       size_t responseCapacity);
  void answerBindings(uint8_t type, kvx_SnmpMsg& msg, const std::vector<agentx::Oid>& ends, int transactionId);

  const kvx_SnmpMibTree& registrations_;
  std::mutex& lock_;
  std::unique_ptr<kvx_SnmpMsg> pending_;
  uint32_t pendingTransaction_ = 0;
};

}  // namespace kvx::snmp::subagent
