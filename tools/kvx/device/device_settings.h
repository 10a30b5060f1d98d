// The device's service settings, read from the registry:
//   - the agent port: the SNMP library's own setting (DWORD "AgentPort" under
//     HKLM\Software\Velmora\SNMP, 161 by default), so the agent listens
//     where the library's targets send;
//   - the communities the agent accepts: REG_SZ "ReadCommunity" and
//     "WriteCommunity" under HKLM\Software\Velmora\SNMP, "public" and
//     "private" when missing; "WriteCommunity" may also be a REG_MULTI_SZ of
//     several names;
//   - the sub-agents: one subkey per sub-agent under
//     HKLM\Software\Velmora\Device\SubAgents, whose REG_SZ "CommandLine" is
//     the program and its arguments (quoted as a shell would, no
//     expansions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvx::device {

inline constexpr char16_t kSnmpSettingsPath[] = u"Software\\Velmora\\SNMP";
inline constexpr char16_t kReadCommunityValue[] = u"ReadCommunity";
inline constexpr char16_t kWriteCommunityValue[] = u"WriteCommunity";
inline constexpr char16_t kSubAgentsPath[] = u"Software\\Velmora\\Device\\SubAgents";
inline constexpr char16_t kCommandLineValue[] = u"CommandLine";

struct SubAgentSetting {
  std::string name;
  std::string commandLine;
};

struct DeviceSettings {
  uint32_t agentPort = 161;
  std::string readCommunity = "public";
  std::vector<std::string> writeCommunities = {"private"};
  std::vector<SubAgentSetting> subAgents;
};

// Reads them from the current device instance's registry.
DeviceSettings readDeviceSettings();

}  // namespace kvx::device
