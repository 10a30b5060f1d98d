// CSubAgent: the base of sub-agent programs, which extend the device's MIB
// through the master agent.
//
// A sub-agent program derives from CSubAgent, fills the access list with
// one CSubAgentAccess per MIB subtree (addAccess, or the list fields
// directly: an array from new[] of objects from new, which the sub-agent
// deletes), and calls Initialize. Initialize connects to the master (see
// kvx_SnmpSubAgent), then calls each access object's Initialize(null) and
// Setup(setupText) and registers it. From then on the session's receive
// thread serves the master's requests until the object is destroyed.
//
// Initialize logs 0x41480000 and raises:
//   0xC1480000 (continuable)  the access list is absent or empty;
//   0xC1920000                the name is over 20 characters or the
//                             description over 80 (before any mailbox is
//                             touched);
//   0xC1480001 (continuable)  connect failed, with the result as parameter;
//   0xC1480002 (continuable)  a registration failed, with its result.
// A handler that continues a raise decides to go on regardless. On success
// it logs 0x01480000, and 0x01480001 (index, result) per registration.
//
// Destruction logs 0x41480003, unregisters every registered access object
// (0x81480001 with the result and index when that fails), closes the
// session, which ends the receive thread, and only then deletes the access
// objects and the list (0x01480002 with their count), so that no request
// can reach an object that is gone.
#pragma once

#include <cstdint>
#include <memory>

#include "kvx/platform/export.h"
#include "kvx/snmp/snmp_subagent.h"
#include "kvx/snmp/subagent_access.h"

class KVX_EXPORT CSubAgent {
public:
  // timeout: milliseconds (see kvx_SnmpSubAgent). Logs 0x41480002.
  explicit CSubAgent(int timeout);
  CSubAgent(const CSubAgent&) = delete;
  CSubAgent& operator=(const CSubAgent&) = delete;

  // Logs 0x41480001 with parameters 0, 0; sends nothing.
  virtual void Trap(const char16_t* text);
  // Pure, with the body described above, which derived classes call.
  virtual void Initialize(const char16_t* setupText, const char16_t* name, const char16_t* description,
                          int connectSeconds) = 0;
  // Declared after the two operations so that they keep the first slots.
  virtual ~CSubAgent();

  kvx_SnmpSubAgent& session() { return subAgent_; }
  int getAccessCount() const { return accessCount_; }
  CSubAgentAccess* getAccess(int index) const { return accessList_[index]; }

protected:
  // Appends an access object to the list, which owns it from then on.
  void addAccess(std::unique_ptr<CSubAgentAccess> access);

  kvx_SnmpSubAgent subAgent_;
  CSubAgentAccess** accessList_ = nullptr;
  int32_t accessCount_ = 0;
};
