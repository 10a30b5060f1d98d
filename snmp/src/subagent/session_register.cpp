// Registering access objects with the master, and the registration tree
// that routes the master's requests to them.
#include <algorithm>
#include <memory>

#include "agentx/agentx_pdu.h"
#include "kvx/snmp/snmp_subagent.h"
#include "request_message.h"

namespace agentx = kvx::snmp::agentx;
using Status = kvx_SnmpSubAgent::kvx_SnmpSubAgentStatus;

namespace {

// The registered OID, and for a table registration the same OID with the
// column sub-identifier set to each further column up to the last one.
template <typename Visit>
void forEachRegisteredOid(const kvx_SnmpAccess& access, Visit&& visit) {
  // The loop below edits this one copy in place, so access keeps its own OID and visit sees a key
  // whose value changes between calls.
  kvx_SnmpOID key(access.getOID());
  visit(key);
  const int column = access.getColumnOffset();
  const int32_t last = access.getLastColumn();
  // A last column of 0 means a plain registration, which ends after the one visit above. Column
  // positions count from 1, so a column outside the key also leaves just that visit.
  if (last == 0 || column < 1 || column > key.countSubIDs() || column > kvx_SnmpOID::kMaxPosition) return;
  // With 2 at the column position and a last column of 5, the visit above covers 2 and this loop
  // 3, 4 and 5. The test for 0 stops the loop when the increment wraps past 0xFFFFFFFF.
  for (uint32_t value = key.getIDAt(column) + 1; value != 0 && value <= static_cast<uint32_t>(last); ++value) {
    key.setIDAt(column, value);
    visit(key);
  }
}

}  // namespace

int kvx_SnmpSubAgent::registrationCount() const {
  std::lock_guard hold(registrationsLock_);
  return registrations_.count();
}

// The tree is handed the address of access, so the object must stay alive until removeRegistration
// has taken its keys out again.
void kvx_SnmpSubAgent::addRegistration(kvx_SnmpAccess& access) {
  std::lock_guard hold(registrationsLock_);
  forEachRegisteredOid(access, [&](const kvx_SnmpOID& key) { (void)registrations_.add(key, &access); });
}

// The keys are worked out afresh from access, so its OID, column offset and last column must be
// the same as when it was added.
void kvx_SnmpSubAgent::removeRegistration(kvx_SnmpAccess& access) {
  std::lock_guard hold(registrationsLock_);
  forEachRegisteredOid(access, [&](const kvx_SnmpOID& key) { (void)registrations_.remove(key); });
}

// Sends the request, waits for the master's answer and changes the tree only once that answer is
// 0, so each earlier return leaves the routing as it was. The tree's lock is not held during the
// wait.
Status kvx_SnmpSubAgent::registration(kvx_SnmpAccess& access, bool add) {
  if (!master_) return NotSent;
  agentx::Pdu pdu;
  pdu.type = add ? agentx::kRegister : agentx::kUnregister;
  pdu.flags = static_cast<uint8_t>(byteOrder_);
  if (const kvx_SnmpContext* context = access.getContext()) {
    int length = 0;
    std::unique_ptr<unsigned char[]> bytes(context->getValue(&length));
    pdu.flags |= agentx::kFlagNonDefaultContext;
    pdu.context.assign(reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(length));
  }
  pdu.packetId = packetId_++;
  pdu.sessionId = sessionId_;
  // The field is one byte wide: a timeout_ of 2500 is sent as 2, and 300000 is capped at 255.
  pdu.timeout = static_cast<uint8_t>(std::clamp(timeout_ / 1000, 0, 255));
  pdu.priority = static_cast<uint8_t>(std::clamp(access.getPriority(), 0, 255));
  pdu.rangeSubId = static_cast<uint8_t>(std::clamp(access.getColumnOffset(), 0, 255));
  pdu.subtree = kvx::snmp::subagent::fromOid(access.getOID());
  pdu.upperBound = static_cast<uint32_t>(access.getLastColumn());
  if (!sendToMaster(pdu)) return NotSent;

  // A negative timeout_ becomes no wait at all; cast directly, it would turn into a huge unsigned
  // one.
  const uint32_t wait = timeout_ < 0 ? 0 : static_cast<uint32_t>(timeout_);
  if (responseEvent_.wait(wait).result != kvx::platform::WaitResult::Signaled) return NoResponse;
  const int32_t answer = response_.load();
  if (answer != 0) return static_cast<Status>(answer);
  if (add)
    addRegistration(access);
  else
    removeRegistration(access);
  return Success;
}

Status kvx_SnmpSubAgent::registerAccess(kvx_SnmpAccess& access) { return registration(access, true); }

Status kvx_SnmpSubAgent::unregisterAccess(kvx_SnmpAccess& access) { return registration(access, false); }
