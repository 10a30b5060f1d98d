/*
 * Reads the bridge's JSON status file into a BridgeStatus, all or nothing: a file that cannot be
 * opened, broken JSON, a missing key or a value of the wrong type each give nothing.
 */
#include "bridge_status.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kvx::device {

std::optional<BridgeStatus> parseBridgeStatus(const std::string& text) {
  // The last argument makes a syntax error yield a discarded value instead of an exception.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  BridgeStatus status;
  // at() throws on a missing key and get() on a wrong type, so one bad entry rejects the whole
  // text and no caller sees a half-filled status.
  try {
    status.agentConnected = json.at("agent_connected").get<bool>();
    for (const nlohmann::json& entry : json.at("sub_agents")) {
      BridgeSubAgent subAgent;
      subAgent.name = entry.at("name").get<std::string>();
      subAgent.connected = entry.at("connected").get<bool>();
      subAgent.sessions = entry.at("sessions").get<uint32_t>();
      subAgent.subtrees = entry.at("subtrees").get<std::vector<std::string>>();
      subAgent.requestsServed = entry.at("requests_served").get<uint64_t>();
      subAgent.lastError = entry.at("last_error").get<std::string>();
      status.subAgents.push_back(std::move(subAgent));
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return status;
}

std::optional<BridgeStatus> readBridgeStatus(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return parseBridgeStatus(text.str());
}

}  // namespace kvx::device
