// Asking the device agent whether it answers: one SNMPv1 get of sysUpTime.0
// through the SNMP library's own target, on 127.0.0.1 at the agent port.
// And whether the agent port is free to listen on, and whether the AgentX
// bridge's mailbox is there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kvx::device {

// The agent's sysUpTime in hundredths of a second, or nothing with the
// reason in *why.
std::optional<uint32_t> agentUpTime(uint32_t port, const std::string& community, std::string* why);

// Why the agent could not listen on udp:127.0.0.1:`port`, in words with
// what to do about it, or nothing when it can.
std::optional<std::string> agentPortProblem(uint32_t port);

// Whether the bridge's mailbox "AGENTX_MASTER" exists and opens: the sign
// that a bridge serves sub-agents.
bool masterMailboxOpens();

// "3d 4h 05m", "4h 05m 06s", "5m 06s", "6s".
std::string formatDuration(uint64_t seconds);

}  // namespace kvx::device
