/*
 * Sets net-snmp up as a client of an agent on this machine and turns dotted OIDs into the arrays
 * its calls take. initNetSnmpClient comes before the first session, and sets the environment ahead
 * of init_snmp, which reads it.
 */
#include "netsnmp_client.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace kvx::bench {

void initNetSnmpClient(const std::filesystem::path& folder) {
  setenv("SNMP_PERSISTENT_DIR", (folder / "net-snmp-client").c_str(), 1);
  setenv("SNMPCONFPATH", folder.c_str(), 1);
  setenv("MIBS", "", 1);
  netsnmp_set_mib_directory("/dev/null");
  init_snmp("kvxbench");
}

netsnmp_session* openNetSnmpSession(const NetSnmpSessionSettings& settings) {
  netsnmp_session session;
  snmp_sess_init(&session);
  // snmp_open copies the peer name and the community into the session it
  // returns, so locals serve here.
  std::string peer = "udp:127.0.0.1:" + std::to_string(settings.port);
  std::string community = settings.community;
  session.peername = peer.data();
  session.version = settings.version;
  session.community = reinterpret_cast<u_char*>(community.data());
  session.community_len = community.size();
  session.retries = settings.retries;
  session.timeout = settings.timeoutMicroseconds;
  return snmp_open(&session);
}

std::vector<oid> parseOid(const std::string& text) {
  std::vector<oid> parts;
  size_t at = 0;
  while (at < text.size()) {
    size_t dot = text.find('.', at);
    // The last part has no dot after it: for "1.3" dot becomes 3, then at becomes 4 and the loop
    // ends.
    if (dot == std::string::npos) dot = text.size();
    // An empty part converts to 0, so ".1.3" gives 0, 1, 3.
    parts.push_back(std::strtoul(text.substr(at, dot - at).c_str(), nullptr, 10));
    at = dot + 1;
  }
  return parts;
}

}  // namespace kvx::bench
