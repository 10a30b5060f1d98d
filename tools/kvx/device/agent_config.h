// The device agent's configuration, generated at every start from the
// settings, so the registry stays the one place they live. The agent reads
// nothing else: it runs with -C (no system configuration files) and its
// persistent state in the instance.
//
// It listens on 127.0.0.1 at the agent port only (UDP), is the AgentX master
// on the instance's socket (owner-only), and accepts the read community and
// the write communities from 127.0.0.1.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device_layout.h"
#include "device_settings.h"

namespace kvx::device {

// Why a community cannot go into the configuration (empty, too long, or with
// characters the configuration would read as something else), or nothing.
std::optional<std::string> communityFault(const std::string& community);

// The text of snmpd.conf. The settings must have passed communityFault.
std::string agentConfigText(const DeviceSettings& settings, const DeviceLayout& layout);

// The agent's command line and environment: foreground, logging to its
// standard output, no MIB files, no SMUX or other listeners.
std::vector<std::string> agentArguments(const std::string& program, const DeviceLayout& layout);
std::vector<std::string> agentEnvironment(const DeviceLayout& layout);

// Where net-snmp's snmpd is; empty when it is not installed.
std::string agentProgram();

}  // namespace kvx::device
