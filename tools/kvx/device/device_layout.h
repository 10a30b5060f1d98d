// Where the device's services keep their files inside the device instance:
//   run/   what lives only while the device runs: the supervisor's lock and
//          pid file, the services' pid files and state, the generated agent
//          configuration and the AgentX socket;
//   log/   one log per service and the supervisor's own, kept across runs;
//   snmpd/ the agent's persistent state, kept across runs.
#pragma once

#include <filesystem>
#include <string>

namespace kvx::device {

struct DeviceLayout {
  std::filesystem::path home;

  std::filesystem::path runDirectory() const { return home / "run"; }
  std::filesystem::path logDirectory() const { return home / "log"; }
  std::filesystem::path agentStateDirectory() const { return home / "snmpd"; }

  // Held by the supervisor for its whole life: the device runs while it is.
  std::filesystem::path supervisorLock() const { return runDirectory() / "supervisor.lock"; }
  std::filesystem::path supervisorPidFile() const { return runDirectory() / "supervisor.pid"; }
  std::filesystem::path supervisorLog() const { return logDirectory() / "supervisor.log"; }
  // The services' state as the supervisor last wrote it (service_state.h).
  std::filesystem::path stateFile() const { return runDirectory() / "services"; }
  std::filesystem::path pidFile(const std::string& service) const { return runDirectory() / (service + ".pid"); }
  std::filesystem::path serviceLog(const std::string& service) const { return logDirectory() / (service + ".log"); }
  std::filesystem::path agentConfig() const { return runDirectory() / "snmpd.conf"; }
  std::filesystem::path agentxSocket() const { return runDirectory() / "agentx.sock"; }
  // What the bridge knows of each sub-agent (JSON, see bridge.h).
  std::filesystem::path bridgeStatusFile() const { return runDirectory() / "agentx-bridge.json"; }
  // The sub-agents' sessions as the bridge saved them for its successor.
  std::filesystem::path bridgeBookFile() const { return runDirectory() / "agentx-bridge-book.json"; }
  // Present while a restart of the service is asked for and not yet done.
  std::filesystem::path restartRequest(const std::string& service) const {
    return runDirectory() / (service + ".restart");
  }
};

}  // namespace kvx::device
