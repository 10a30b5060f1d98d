/*
 * Serves the master's requests by turning each PDU into a message, letting the registered access
 * objects fill its bindings, and turning the message back into a Response. serve holds the lock
 * for the whole request and chooses the path; answerBindings does the work for single requests,
 * for the steps of a set and for each round that serveBulk runs. A TestSet leaves its message in
 * pending_, and the CommitSet, UndoSet or CleanupSet with the same transaction ID works on that
 * stored message, since the later steps take their bindings from there.
 */
#include "request_server.h"

#include <algorithm>

#include "access_call.h"
#include "getnext_walk.h"
#include "request_message.h"

namespace kvx::snmp::subagent {

namespace {

constexpr uint16_t kResourceUnavailable = 13;
constexpr uint16_t kTooBig = 1;
constexpr int32_t kNoSuchName = 2;

// GetNext never gets here, because answerBindings sends it to walkNext. That leaves CleanupSet as
// the one type that reaches the default.
AccessOp opFor(uint8_t type) {
  switch (type) {
    case agentx::kGet: return AccessOp::Get;
    case agentx::kTestSet: return AccessOp::Query;
    case agentx::kCommitSet: return AccessOp::Set;
    case agentx::kUndoSet: return AccessOp::Undo;
    default: return AccessOp::Cleanup;
  }
}

// Still to be answered: not completed by a handler, and not already given
// a result by the call for an earlier binding of the same subtree.
bool isOpen(const kvx_SnmpVarBind& binding) { return !binding.isValid() && binding.getErrorStat() == 0; }

// The bindings of the pending message still carry the results of the step before. Unless they are
// cleared, isOpen is false for them and answerBindings would skip the access calls of the commit,
// undo or cleanup.
void reopenAll(kvx_SnmpMsg& msg) {
  msg.getPDU()->getList()->forEach([](kvx_SnmpVarBind* binding) {
    binding->setInvalid();
    binding->setErrorStat(0);
  });
}

// Encodes into a throwaway buffer of the given capacity to learn whether the PDU fits; callers
// take 0 to mean that it does not.
size_t encodedSize(const agentx::Pdu& pdu, size_t capacity) {
  std::vector<uint8_t> scratch(capacity);
  return agentx::encode(pdu, scratch.data(), scratch.size());
}

}  // namespace

RequestServer::RequestServer(const kvx_SnmpMibTree& registrations, std::mutex& lock)
    : registrations_(registrations), lock_(lock) {}

RequestServer::~RequestServer() = default;

// ends is read only for GetNext and must then have an entry for each binding; the set steps pass
// an empty vector. The loop stops at the first error and leaves the bindings after it as they are.
// One access call may answer several bindings, which is why openness is checked anew at each
// position.
void RequestServer::answerBindings(uint8_t type, kvx_SnmpMsg& msg, const std::vector<agentx::Oid>& ends,
                                   int transactionId) {
  kvx_SnmpPDU& pdu = *msg.getPDU();
  for (int position = 1; position <= pdu.getVarBindCount(); ++position) {
    kvx_SnmpVarBind& binding = *pdu.getVarBind(position);
    if (!isOpen(binding) || !binding.getOID()) continue;
    int32_t result = 0;
    if (type == agentx::kGetNext) {
      walkNext(registrations_, msg, binding, ends[static_cast<size_t>(position - 1)], transactionId);
    } else {
      const kvx_SnmpMibTree::Result cover = registrations_.findCovering(*binding.getOID());
      if (cover.status != kvx_SnmpMibTree::Done) {
        binding.setErrorStat(kNoSuchName);
      } else {
        // The tree's data pointers must be kvx_SnmpAccess pointers for this cast to hold.
        auto& access = *static_cast<kvx_SnmpAccess*>(cover.data);
        kvx_SnmpOID instance = instanceFor(access, cover.oid, *binding.getOID());
        result = callAccess(access, opFor(type), msg, binding, instance, transactionId);
      }
    }
    // Exceptions (noSuchObject and the like) answer one binding; only an
    // error ends the request.
    if (isError(binding.getErrorStat()) || isError(result)) break;
  }
}

std::optional<agentx::Pdu> RequestServer::serve(const agentx::Pdu& request, uint32_t sessionId, uint8_t byteOrder,
                                                size_t responseCapacity) {
  // Held while access objects run, so registrations cannot change in the middle of a walk. The
  // mutex is not recursive: an access object that takes the same lock on this thread would block
  // itself.
  std::lock_guard hold(lock_);
  const int transactionId = static_cast<int>(request.transactionId);
  switch (request.type) {
    case agentx::kGet:
    case agentx::kGetNext:
    case agentx::kTestSet: {
      Request converted = toRequest(request);
      kvx_SnmpMsg& msg = *converted.message;
      // The pending transaction stays untouched. Marking the first binding lets toResponse produce
      // error 13 at index 1 along with the names; without bindings there is nothing to mark, so
      // the bare error is returned.
      if (request.type == agentx::kTestSet && pending_) {
        if (msg.getPDU()->getVarBindCount() > 0) msg.getPDU()->getVarBind(1)->setErrorStat(kResourceUnavailable);
        else return errorResponse(request, sessionId, byteOrder, kResourceUnavailable, 1);
      } else {
        answerBindings(request.type, msg, converted.ends, transactionId);
      }
      agentx::Pdu response = toResponse(msg, request, sessionId, byteOrder);
      // The message is kept even when the test failed or the Response turns out too big below, so
      // that the UndoSet or CleanupSet that follows still reaches the access objects.
      if (request.type == agentx::kTestSet && !pending_) {
        pending_ = std::move(converted.message);
        pendingTransaction_ = request.transactionId;
      }
      if (encodedSize(response, responseCapacity) == 0)
        return errorResponse(request, sessionId, byteOrder, kTooBig, 0);
      return response;
    }
    case agentx::kGetBulk:
      return serveBulk(request, sessionId, byteOrder, responseCapacity);
    case agentx::kCommitSet:
    case agentx::kUndoSet:
    case agentx::kCleanupSet: {
      // A CleanupSet gets no Response in AgentX, so a mismatch is dropped silently; the other two
      // must tell the master.
      if (!pending_ || request.transactionId != pendingTransaction_) {
        if (request.type == agentx::kCleanupSet) return std::nullopt;
        return errorResponse(request, sessionId, byteOrder, kResourceUnavailable, 0);
      }
      reopenAll(*pending_);
      answerBindings(request.type, *pending_, std::vector<agentx::Oid>(), transactionId);
      if (request.type == agentx::kCleanupSet) {
        pending_.reset();
        return std::nullopt;
      }
      agentx::Pdu response = toResponse(*pending_, request, sessionId, byteOrder);
      // The reset has to follow toResponse, which reads the message. A CommitSet keeps it, because
      // an UndoSet or CleanupSet may still come; after an UndoSet, a CleanupSet finds nothing
      // pending and is ignored.
      if (request.type == agentx::kUndoSet) pending_.reset();
      if (encodedSize(response, responseCapacity) == 0)
        return errorResponse(request, sessionId, byteOrder, kTooBig, 0);
      return response;
    }
    default:
      return std::nullopt;
  }
}

// Runs under the lock taken by serve. With 3 ranges, 1 non-repeater and 4 repetitions, round 0
// gives 3 entries and rounds 1 to 3 add 2 each, 9 in all if nothing ends the loop early.
std::optional<agentx::Pdu> RequestServer::serveBulk(const agentx::Pdu& request, uint32_t sessionId,
                                                    uint8_t byteOrder, size_t responseCapacity) {
  const size_t ranges = request.ranges.size();
  // Capped at the number of ranges, so that the iterator arithmetic below stays within the
  // varbinds.
  const size_t nonRepeaters = std::min<size_t>(request.nonRepeaters, ranges);
  const int transactionId = static_cast<int>(request.transactionId);

  // Round 0 answers every range once; each later round starts the
  // repeaters from the previous round's answers.
  agentx::Pdu next = request;
  next.type = agentx::kGetNext;
  Request round = toRequest(next);
  answerBindings(agentx::kGetNext, *round.message, round.ends, transactionId);
  agentx::Pdu response = toResponse(*round.message, request, sessionId, byteOrder);
  // If not even round 0 fits, the answer is an error; a later round that does not fit is simply
  // left out.
  if (encodedSize(response, responseCapacity) == 0) return errorResponse(request, sessionId, byteOrder, kTooBig, 0);
  if (response.error != 0 || ranges == nonRepeaters) return response;

  // Entry r belongs to range nonRepeaters + r of the request. This relies on toResponse giving one
  // entry per binding, in order.
  std::vector<agentx::VarBind> previous(response.varbinds.begin() + static_cast<std::ptrdiff_t>(nonRepeaters),
                                        response.varbinds.end());
  for (uint16_t repetition = 1; repetition < request.maxRepetitions; ++repetition) {
    bool allEnded = true;
    next.ranges.clear();
    for (size_t r = 0; r < previous.size(); ++r) {
      agentx::SearchRange range;
      range.start = previous[r].name;
      // The end always comes from the original request, as a Response entry does not carry one.
      range.end = request.ranges[nonRepeaters + r].end;
      next.ranges.push_back(range);
      if (previous[r].type != agentx::kEndOfMibView) allEnded = false;
    }
    if (allEnded) break;
    Request again = toRequest(next);
    // A repeater already at the end of the view stays there.
    for (size_t r = 0; r < previous.size(); ++r)
      if (previous[r].type == agentx::kEndOfMibView)
        again.message->getPDU()->getVarBind(static_cast<int>(r) + 1)->setErrorStat(agentx::kEndOfMibView);
    // Repeaters preset to endOfMibView are not open, so they are skipped here, and toResponse
    // repeats them under the same name.
    answerBindings(agentx::kGetNext, *again.message, again.ends, transactionId);
    agentx::Pdu roundResponse = toResponse(*again.message, request, sessionId, byteOrder);
    if (roundResponse.error != 0) break;
    // Tried on a copy, so that response remains the last state that fits when this round is too
    // large.
    agentx::Pdu larger = response;
    larger.varbinds.insert(larger.varbinds.end(), roundResponse.varbinds.begin(), roundResponse.varbinds.end());
    if (encodedSize(larger, responseCapacity) == 0) break;
    response = std::move(larger);
    previous = std::move(roundResponse.varbinds);
  }
  return response;
}

}  // namespace kvx::snmp::subagent
