// What the sub-agent tests share: access objects that record the calls the
// receive thread makes, a sub-agent that exposes its list, and AgentX
// request builders.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "agentx/agentx_pdu.h"
#include "fake_agentx_master.h"
#include "kvx/platform/status_exception.h"
#include "kvx/snmp/subagent.h"
#include "snmp_test_util.h"

namespace kvx::test {

namespace ax = kvx::snmp::agentx;

// The calls access objects received, as text, from whatever thread.
class CallLog {
public:
  // Locked because the receive thread adds lines while the test's thread takes them.
  void add(std::string call) {
    std::lock_guard hold(mutex_);
    calls_.push_back(std::move(call));
  }
  // Hands out the lines and empties the log under one lock, so no call is lost or returned twice
  // and each check sees only what happened since the one before.
  std::vector<std::string> take() {
    std::lock_guard hold(mutex_);
    return std::exchange(calls_, {});
  }

private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Cuts each 16-bit unit down to one char, which is right for ASCII such as dotted OIDs but is no
// conversion to UTF-8.
inline std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Scalars or table cells with integer values under its OID. Sets are
// accepted and logged; a cell whose value is `hugeValue` answers with a
// 1400-byte string, one whose value is `raisingValue` raises.
class ScalarAccess : public CSubAgentAccess {
public:
  // Negative, so that they cannot be mistaken for the ordinary cell values, which the tests keep
  // positive.
  static constexpr int hugeValue = -1;
  static constexpr int raisingValue = -2;

  // The instance strings and the log are kept as pointers: the strings must outlive the object, as
  // literals do, and so must the log, which may be null.
  ScalarAccess(const char16_t* oid, std::vector<std::pair<const char16_t*, int>> cells, CallLog* log,
               int32_t priority = kDefaultPriority, const kvx_SnmpContext* context = nullptr)
      : CSubAgentAccess(kvx_SnmpOID(oid), priority, context), cells_(std::move(cells)), log_(log) {}

  void Setup(const char16_t* text) override {
    setupText = text ? std::u16string(text) : u"(null)";
    // Each value is stored in the tree's data pointer itself, so there is nothing to allocate or
    // free; HandleLookup casts it back to an int.
    for (const auto& [instance, value] : cells_)
      instanceTree().add(kvx_SnmpOID(instance), reinterpret_cast<void*>(static_cast<intptr_t>(value)));
  }

  // Runs for one cell already found in the tree. A Set only leaves a line in the log and does not
  // change the cell, so later Gets still return the value given at construction.
  kvx_SnmpStatus HandleLookup(kvx_SnmpMibTree::Result& cell, SnmpOpType op, kvx_SnmpMsg&, kvx_SnmpVarBind& binding,
                              kvx_SnmpOID& instance, int transactionId, kvx_SnmpCleanupType type) override {
    const std::string where = narrow(adopt(instance.toString()));
    const int value = static_cast<int>(reinterpret_cast<intptr_t>(cell.data));
    switch (op) {
      case SnmpOpGet:
        if (log_) log_->add("get " + where);
        // Comes after the logging, so the attempt is recorded, and before setValid, so the binding
        // is never marked valid.
        if (value == raisingValue) kvx::raiseFatal(0xE0005678);
        if (value == hugeValue) {
          std::string text(1400, 'x');
          binding.bindOctStr(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        } else {
          binding.bindInt32(value);
        }
        break;
      case SnmpOpQuery:
        if (log_) log_->add("query " + where + " " + std::to_string(transactionId));
        break;
      case SnmpOpSet:
        if (log_) log_->add("set " + where + " " + std::to_string(transactionId));
        break;
      case SnmpOpCleanup:
        // Logs the cleanup type where query and set log the transaction id.
        if (log_) log_->add("cleanup " + where + " " + std::to_string(type));
        break;
      default:
        return kvx_SnmpGenErr;
    }
    binding.setValid();
    return kvx_SnmpNoError;
  }

  std::u16string setupText;

private:
  std::vector<std::pair<const char16_t*, int>> cells_;
  CallLog* log_;
};

class TestSubAgent : public CSubAgent {
public:
  explicit TestSubAgent(int timeout) : CSubAgent(timeout) {}
  // Only forwards. Declared public here, like addAccess below, so that tests can call both
  // directly.
  void Initialize(const char16_t* setupText, const char16_t* name, const char16_t* description,
                  int connectSeconds) override {
    CSubAgent::Initialize(setupText, name, description, connectSeconds);
  }
  using CSubAgent::addAccess;
};

// Copies the sub-identifiers out, since the parsed OID is gone when the function returns.
inline ax::Oid axOid(const char16_t* dotted, bool include = false) {
  kvx_SnmpOID oid(dotted);
  return ax::Oid{std::vector<uint32_t>(oid.subIDs(), oid.subIDs() + oid.countSubIDs()), include};
}

// The reverse of axOid, except that the include flag is dropped; the text can be compared directly
// with constants such as kA.
inline std::u16string dotted(const ax::Oid& oid) {
  kvx_SnmpOID parsed(static_cast<int>(oid.ids.size()), oid.ids.data());
  return adopt(parsed.toString());
}

// A Get or GetNext of the given ranges (start, include, end).
struct Range {
  const char16_t* start;
  bool include = false;
  const char16_t* end = u"";
};

inline ax::Pdu rangesPdu(uint8_t type, std::vector<Range> ranges, uint32_t sessionId = 42) {
  ax::Pdu pdu;
  pdu.type = type;
  pdu.sessionId = sessionId;
  for (const Range& range : ranges) pdu.ranges.push_back({axOid(range.start, range.include), axOid(range.end)});
  return pdu;
}

// CommitSet, UndoSet and CleanupSet leave `values` empty: they refer to the bindings of the
// earlier TestSet through transactionId.
inline ax::Pdu setPdu(uint8_t type, uint32_t transactionId, std::vector<std::pair<const char16_t*, int>> values = {}) {
  ax::Pdu pdu;
  pdu.type = type;
  pdu.sessionId = 42;
  pdu.transactionId = transactionId;
  for (const auto& [oid, value] : values) {
    ax::VarBind binding;
    binding.type = ax::kInteger;
    binding.name = axOid(oid);
    // Negative values wrap, so -1 is sent as 0xFFFFFFFF.
    binding.number = static_cast<uint32_t>(value);
    pdu.varbinds.push_back(binding);
  }
  return pdu;
}

}  // namespace kvx::test
