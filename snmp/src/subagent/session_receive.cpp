// The receive thread: it reads the master's PDUs from the own mailbox and
// answers them until a Close arrives.
#include <cstring>
#include <exception>
#include <optional>

#include "agentx/agentx_pdu.h"
#include "kvx/log_exception.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"
#include "kvx/snmp/snmp_subagent.h"
#include "request_message.h"
#include "request_server.h"

namespace agentx = kvx::snmp::agentx;

namespace {

// After a failed read the thread pauses before it reads again, so that a
// mailbox that keeps failing does not make it spin.
constexpr uint32_t kReadFailurePause = 100;
constexpr uint16_t kGenErr = 5;

}  // namespace

// Runs until a Close arrives, which close() also writes into the own mailbox to end the thread.
// The server lives on this stack, so a pending set transaction lasts no longer than the loop.
// reply is separate from message_, which another thread may be filling in sendToMaster.
void kvx_SnmpSubAgent::receiveLoop() {
  kvx::snmp::subagent::RequestServer server(registrations_, registrationsLock_);
  uint8_t buffer[kMessageSize];
  uint8_t reply[kMessageSize];
  for (;;) {
    int32_t length = 0;
    kvx_IPC::Status status = kvx_IPC::Empty;
    try {
      status = own_->read(buffer, kMessageSize, &length, kvx::platform::kInfinite);
    } catch (const kvx::StatusException& failure) {
      uint32_t code = 0;
      KVXLogException(failure, &code);
      kvx::platform::sleepMilliseconds(kReadFailurePause);
      continue;
    }
    if (status != kvx_IPC::Success) continue;
    // A message that cannot be decoded has no usable IDs to answer to, so it is dropped.
    std::optional<agentx::Pdu> pdu = agentx::decode(buffer, static_cast<size_t>(length));
    if (!pdu) continue;

    switch (pdu->type) {
      case agentx::kResponse:
        // Stored before the event is set, so that a thread woken by the event finds this
        // Response's error.
        response_.store(pdu->error);
        (void)responseEvent_.set();
        continue;
      case agentx::kPing:
        continue;
      case agentx::kClose:
        return;
      default:
        break;
    }

    const uint8_t byteOrder = static_cast<uint8_t>(byteOrder_);
    std::optional<agentx::Pdu> response;
    try {
      // The capacity leaves room for the name in front. It equals the space given to encode below,
      // so a Response that serve found to fit also fits there.
      response = server.serve(*pdu, sessionId_, byteOrder, kMessageSize - kNameSize);
    } catch (const kvx::StatusException& failure) {
      uint32_t code = 0;
      KVXLogException(failure, &code);
      // A failed request is answered with an error instead of ending the thread, and the next one
      // is served as usual.
      response = kvx::snmp::subagent::errorResponse(*pdu, sessionId_, byteOrder, kGenErr, 0);
    } catch (const std::exception& failure) {
      kvx::platform::debugOutput(std::string("kvx_SnmpSubAgent::receive - request failed: ") + failure.what() +
                                 "\n");
      response = kvx::snmp::subagent::errorResponse(*pdu, sessionId_, byteOrder, kGenErr, 0);
    }
    // Nothing is due, as after a CleanupSet.
    if (!response) continue;
    std::memcpy(reply, name_, kNameSize);
    const size_t size = agentx::encode(*response, reply + kNameSize, kMessageSize - kNameSize);
    if (size == 0 || !writeToMaster(reply, kNameSize + size))
      kvx::platform::debugOutput("kvx_SnmpSubAgent::receive - Response not sent.\n");
  }
}
