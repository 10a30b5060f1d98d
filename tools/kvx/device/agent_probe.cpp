/*
 * Probes the device over loopback UDP and the local mailbox, and formats durations for display.
 * Each probe opens its own short-lived socket or mailbox and keeps nothing between calls. The two
 * UDP probes hand a failure back as words that callers show or store, while the mailbox probe
 * answers only yes or no.
 */
#include "agent_probe.h"

#include <memory>

#include "kvx/ipc/local_mailbox.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/udp_socket.h"
#include "kvx/snmp/message.h"
#include "kvx/snmp/target.h"

namespace kvx::device {

namespace {

// Owns one UDP handle for a scope, so that every return path closes it. The constructor only
// records a failure, so callers check error() before they use handle(). Copying is deleted because
// two copies would close the same handle.
class Socket {
public:
  Socket() { error_ = platform::udpOpen(&handle_); }
  ~Socket() { platform::udpClose(handle_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  uint32_t error() const { return error_; }
  int handle() const { return handle_; }

private:
  int handle_ = platform::kInvalidUdpSocket;
  uint32_t error_ = 0;
};

const std::string kSetPortHint =
    "choose another port with: kvx reg set 'HKLM\\Software\\Velmora\\SNMP' AgentPort REG_DWORD <port>";

}  // namespace

// Only a reply with error status 0 and exactly one TimeTicks binding counts as an answer. Every
// other end fills *why, which must not be null.
std::optional<uint32_t> agentUpTime(uint32_t port, const std::string& community, std::string* why) {
  static const uint32_t kSysUpTime[] = {1, 3, 6, 1, 2, 1, 1, 3, 0};
  kvx_SnmpMsg request;
  request.setContext(new kvx_SnmpCommunityContext(reinterpret_cast<const unsigned char*>(community.data()),
                                                  static_cast<int>(community.size())));
  auto* binding = new kvx_SnmpVarBind(new kvx_SnmpOID(9, kSysUpTime));
  binding->bindNull();
  request.addVarBind(binding);
  request.getPDU()->setType(kvx::snmp::kPduGetRequest);
  Socket socket;
  if (socket.error()) {
    *why = "no UDP socket (socket error " + std::to_string(socket.error()) + ")";
    return std::nullopt;
  }
  try {
    kvx_SnmpTarget target(kvx_String(u"127.0.0.1"), port);
    target.setRetryCount(1);
    target.setInitialTimeout(500);
    kvx_SnmpMsg* response = target.sendAndWait(request, static_cast<unsigned int>(socket.handle()));
    if (!response) {
      *why = "no answer on udp:127.0.0.1:" + std::to_string(port);
      return std::nullopt;
    }
    if (target.getErrorStatus() != 0) {
      *why = "answers with error status " + std::to_string(target.getErrorStatus());
      return std::nullopt;
    }
    const kvx_SnmpPDU* pdu = response->getPDU();
    // The sole binding is asked for with index 1; a reply with none or several is handled like one
    // without a value.
    const kvx_SnmpVarBind* answer = pdu->getVarBindCount() == 1 ? pdu->getVarBind(1) : nullptr;
    const kvx_SnmpVar* value = answer ? answer->getVar() : nullptr;
    // This type check is what makes the static_cast below valid.
    if (!value || value->getType() != kvx::snmp::kTypeTimeTicks) {
      *why = "answers without sysUpTime";
      return std::nullopt;
    }
    return static_cast<const kvx_SnmpTimeTicks*>(value)->getValue();
  } catch (const StatusException& e) {
    *why = "the request failed (" + std::string(e.what()) + ")";
    return std::nullopt;
  }
}

// Tries the port by binding a throwaway socket, which is closed on return so that the agent can
// bind next. The answer holds only for that moment: another program may still take the port before
// the agent does.
std::optional<std::string> agentPortProblem(uint32_t port) {
  Socket socket;
  if (socket.error()) return "no UDP socket can be opened (socket error " + std::to_string(socket.error()) + ")";
  const uint32_t error = platform::udpBind(socket.handle(), platform::parseDottedQuad("127.0.0.1"),
                                           static_cast<uint16_t>(port));
  if (error == 0) return std::nullopt;
  const std::string where = "the agent port " + std::to_string(port) + " (udp:127.0.0.1:" + std::to_string(port) + ")";
  if (error == platform::error::kWsaAccess)
    return where + " needs privileges this user does not have (ports below 1024 do); " + kSetPortHint;
  if (error == platform::error::kWsaAddressInUse)
    return where + " is in use by another program; stop it or " + kSetPortHint;
  return where + " cannot be used (socket error " + std::to_string(error) + "); " + kSetPortHint;
}

// Starts at the largest unit that is not zero, pads the later minutes and seconds to two digits,
// and drops the seconds once there are days. For example, 93784 seconds are 1 day, 2 hours, 3
// minutes and 4 seconds, and give "1d 2h 03m".
std::string formatDuration(uint64_t seconds) {
  const uint64_t days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60, secs = seconds % 60;
  auto two = [](uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  if (days) return std::to_string(days) + "d " + std::to_string(hours) + "h " + two(minutes) + "m";
  if (hours) return std::to_string(hours) + "h " + two(minutes) + "m " + two(secs) + "s";
  if (minutes) return std::to_string(minutes) + "m " + two(secs) + "s";
  return std::to_string(secs) + "s";
}

// The mailbox is closed again at once, since only the fact that it opens matters. A
// StatusException counts as "not there".
bool masterMailboxOpens() {
  try {
    kvx_LocalMailbox master("AGENTX_MASTER");
    if (master.open() != kvx_IPC::Success) return false;
    (void)master.close();
    return true;
  } catch (const StatusException&) {
    return false;
  }
}

}  // namespace kvx::device
