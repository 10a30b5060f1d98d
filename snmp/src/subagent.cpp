/*
 * Runs a set of access objects over one subAgent_ connection. Objects are handed over with
 * addAccess first; Initialize then sets the identity, connects, and sets up and registers each of
 * them, and it raises when the list is empty. The destructor goes the other way: it unregisters,
 * closes the connection and only then deletes the objects.
 */
#include "kvx/snmp/subagent.h"

#include <string>

#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"
#include "subagent/subagent_events.h"

namespace codes = kvx::status::subagent;
using kvx::snmp::subagent::logEvent;

namespace {

// A null pointer must not reach the string_view constructor, which would read through it to find
// the length.
std::u16string_view textOf(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

}  // namespace

CSubAgent::CSubAgent(int timeout) : subAgent_(timeout) { logEvent(codes::kTraceSubAgentCreated); }

CSubAgent::~CSubAgent() {
  logEvent(codes::kTraceSubAgentDestroyed);
  for (int i = 0; i < accessCount_; ++i) {
    CSubAgentAccess* access = accessList_[i];
    if (!access || !access->isRegistered()) continue;
    const int32_t result = subAgent_.unregisterAccess(*access);
    // A failed unregister is only logged: the mark is still cleared and the loop goes on to the
    // other objects.
    if (result != 0) logEvent(codes::kUnregisterFailed, static_cast<uint32_t>(result), static_cast<uint32_t>(i));
    access->setRegistered(false);
  }
  // The receive thread ends before any access object goes: a request that
  // arrives meanwhile is still served by live objects.
  subAgent_.close();
  for (int i = 0; i < accessCount_; ++i) delete accessList_[i];
  delete[] accessList_;
  logEvent(codes::kReleased, static_cast<uint32_t>(accessCount_));
  accessList_ = nullptr;
  accessCount_ = 0;
}

void CSubAgent::Trap(const char16_t*) { logEvent(codes::kTraceTrap, 0, 0); }

void CSubAgent::addAccess(std::unique_ptr<CSubAgentAccess> access) {
  // Allocated before access is released, so if new throws, the unique_ptr still deletes the object
  // and the list is unchanged.
  auto** larger = new CSubAgentAccess*[static_cast<size_t>(accessCount_) + 1];
  for (int i = 0; i < accessCount_; ++i) larger[i] = accessList_[i];
  larger[accessCount_] = access.release();
  delete[] accessList_;
  accessList_ = larger;
  ++accessCount_;
}

void CSubAgent::Initialize(const char16_t* setupText, const char16_t* name, const char16_t* description,
                           int connectSeconds) {
  logEvent(codes::kTraceInitialize);
  if (!accessList_ || accessCount_ < 1) kvx::raise(codes::kNoAccessObjects);

  if (!subAgent_.setIdentity(textOf(name), textOf(description))) {
    kvx::platform::debugOutput("CSubAgent::Initialize - name or description too long.\n");
    kvx::raiseFatal(codes::kNameTooLong);
  }

  const int32_t connected = subAgent_.connect(connectSeconds);
  if (connected != 0) {
    kvx::platform::debugOutput("CSubAgent::Initialize - connect failed.\n");
    // When a handler lets raise return, the loop below still runs and tries to register the
    // objects.
    kvx::raise(codes::kConnectFailed, true, static_cast<uint32_t>(connected));
  } else {
    logEvent(codes::kConnected);
  }

  for (int i = 0; i < accessCount_ && accessList_; ++i) {
    CSubAgentAccess* access = accessList_[i];
    if (!access) continue;
    // Initialize and Setup come before registration, because from then on requests for the object
    // can arrive on the receive thread.
    access->Initialize(nullptr);
    access->Setup(setupText);
    const int32_t result = subAgent_.registerAccess(*access);
    if (result != 0) {
      kvx::raise(codes::kRegistrationFailed, true, static_cast<uint32_t>(result));
      // Reached when raise returns: the object stays unmarked, so the destructor won't try to
      // unregister it, and the next one gets its turn.
      continue;
    }
    access->setRegistered(true);
    logEvent(codes::kRegistered, static_cast<uint32_t>(i), static_cast<uint32_t>(result));
  }
}
