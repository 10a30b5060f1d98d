// net-snmp's client library as the benchmarks' peer: what a user of
// net-snmp would write to ask an agent on this machine.
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvx::bench {

struct NetSnmpSessionSettings {
  uint16_t port = 0;  // of the agent on 127.0.0.1
  const char* community = "public";
  long version = SNMP_VERSION_1;
  int retries = 3;
  long timeoutMicroseconds = 1000000;
};

// Readies the library once per process: its persistent state and
// configuration go to `folder` (never the machine's), and no MIB files are
// read, so start-up costs nothing in the figures.
void initNetSnmpClient(const std::filesystem::path& folder);

// A session to the agent, or null when net-snmp refuses to open one. The
// caller closes it with snmp_close.
[[nodiscard]] netsnmp_session* openNetSnmpSession(const NetSnmpSessionSettings& settings);

// The sub-identifiers of a dotted OID ("1.3.6.1.4.1.79931.100").
std::vector<oid> parseOid(const std::string& text);

}  // namespace kvx::bench
