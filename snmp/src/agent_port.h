// The agent port setting: DWORD "AgentPort" under
// HKEY_LOCAL_MACHINE\Software\Velmora\SNMP, 161 when it is missing, of
// another type, or not a port (0 or above 65535). Read quietly: a device
// without the setting is normal.
#pragma once

#include <cstdint>

namespace kvx::snmp {

inline constexpr char16_t kAgentPortPath[] = u"Software\\Velmora\\SNMP";
inline constexpr char16_t kAgentPortValue[] = u"AgentPort";

uint32_t agentPortSetting();

}  // namespace kvx::snmp
