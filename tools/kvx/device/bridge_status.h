// What the AgentX bridge publishes of each sub-agent in its status file
// (run/agentx-bridge.json, replaced whole by the bridge as things change):
// for `kvx device status`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvx::device {

struct BridgeSubAgent {
  std::string name;        // the sub-agent's mailbox name
  bool connected = false;  // it has a connection to the agent now
  uint32_t sessions = 0;
  std::vector<std::string> subtrees;
  uint64_t requestsServed = 0;
  std::string lastError;  // empty: none
};

struct BridgeStatus {
  bool agentConnected = false;
  std::vector<BridgeSubAgent> subAgents;
};

// Nothing when the text is not a status file of the bridge.
std::optional<BridgeStatus> parseBridgeStatus(const std::string& text);
std::optional<BridgeStatus> readBridgeStatus(const std::filesystem::path& path);

}  // namespace kvx::device
