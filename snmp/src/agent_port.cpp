/*
 * Queries the registry on each call and caches nothing, so every failure path ends in the same
 * default port.
 */
#include "agent_port.h"

#include "kvx/platform/registry.h"

namespace kvx::snmp {

uint32_t agentPortSetting() {
  using namespace kvx::platform;
  constexpr uint32_t kDefault = 161;
  HKEY key = nullptr;
  if (regOpenKey(HKEY_LOCAL_MACHINE, kAgentPortPath, &key) != 0) return kDefault;
  uint32_t type = 0;
  uint32_t port = 0;
  uint32_t size = sizeof port;
  // The query runs first, so type, size and port are judged only once it succeeds; a stored 65536
  // yields 161.
  bool valid = regQueryValue(key, kAgentPortValue, &type, &port, &size) == 0 && type == REG_DWORD &&
               size == sizeof port && port >= 1 && port <= 65535;
  regCloseKey(key);
  return valid ? port : kDefault;
}

}  // namespace kvx::snmp
