#include "agent_config.h"

#include <filesystem>

namespace kvx::device {

namespace {
// SNMP community names are at most 32 characters in net-snmp's table.
constexpr size_t kMaxCommunity = 32;
}  // namespace

std::optional<std::string> communityFault(const std::string& community) {
  if (community.empty()) return "it is empty";
  if (community.size() > kMaxCommunity) return "it is longer than 32 characters";
  for (char c : community)
    // A space would end the name, a '#' start a comment, a quote or a
    // backslash be read as quoting by the configuration reader.
    if (c <= ' ' || c > '~' || c == '#' || c == '"' || c == '\'' || c == '\\')
      return "it holds a space, a quote, a backslash, '#' or a character outside printable ASCII";
  return std::nullopt;
}

std::string agentConfigText(const DeviceSettings& settings, const DeviceLayout& layout) {
  std::string text;
  text += "# The device agent's configuration, written by `kvx device start` from the\n";
  text += "# device registry at every start; change the registry, not this file.\n";
  text += "agentaddress udp:127.0.0.1:" + std::to_string(settings.agentPort) + "\n";
  text += "master agentx\n";
  text += "agentXSocket " + layout.agentxSocket().string() + "\n";
  text += "agentXPerms 0600 0700\n";
  text += "rocommunity " + settings.readCommunity + " 127.0.0.1\n";
  for (const std::string& community : settings.writeCommunities) text += "rwcommunity " + community + " 127.0.0.1\n";
  return text;
}

std::vector<std::string> agentArguments(const std::string& program, const DeviceLayout& layout) {
  return {program, "-f", "-Lo", "-C", "-c", layout.agentConfig().string(), "-M", "/dev/null", "-m", "",
          // SMUX would listen on TCP port 199; the trigger modules want MIB
          // files this agent does not read.
          "-I", "-smux,mteTrigger,mteTriggerConf"};
}

std::vector<std::string> agentEnvironment(const DeviceLayout& layout) {
  return {"SNMP_PERSISTENT_DIR=" + layout.agentStateDirectory().string(),
          "SNMPCONFPATH=" + layout.runDirectory().string(), "MIBS=", "MIBDIRS=/dev/null"};
}

std::string agentProgram() {
  std::error_code ignored;
  for (const char* candidate : {"/usr/sbin/snmpd", "/usr/local/sbin/snmpd"})
    if (std::filesystem::exists(candidate, ignored)) return candidate;
  return {};
}

}  // namespace kvx::device
