// What `kvx device` does, apart from its command line so tests reach it:
// planning the services from the settings, running the supervisor, and
// starting, stopping and inspecting a device from another process.
//
// A device runs while its supervisor holds the lock run/supervisor.lock;
// the lock, not a pid file, decides, so a supervisor that crashed never
// makes the device look alive. Starting twice, or stopping a stopped
// device, is not an error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge_status.h"
#include "device_layout.h"
#include "device_settings.h"
#include "service_state.h"
#include "supervisor.h"

namespace kvx::device {

// The layout of the current device instance.
DeviceLayout currentLayout();

// The services for these settings: the agent, the bridge, then each
// sub-agent. A setting that cannot be used is a problem in words: for the
// agent or the bridge it fails the plan (empty result), a sub-agent with an
// unusable command line is left out.
std::vector<ServiceSpec> planServices(const DeviceSettings& settings, const DeviceLayout& layout,
                                      const std::filesystem::path& bridgeProgram, std::vector<std::string>* problems,
                                      bool* fatal);

// The supervisor in the foreground (`kvx device run`), until SIGTERM,
// SIGINT or SIGHUP: 0 after a clean stop, or when another supervisor runs
// the device already; 1 when the device could not be started, with the
// reason in the supervisor log and the state file.
int runSupervisor(const DeviceLayout& layout);

struct StartOutcome {
  bool alreadyRunning = false;
  std::string failure;  // empty: the device runs
  uint32_t agentPort = 0;
};
// Starts the supervisor as a daemon (unless one runs) and waits up to
// `timeoutMs` until the device runs or has failed.
StartOutcome startDevice(const DeviceLayout& layout, uint32_t timeoutMs);

struct StopOutcome {
  bool wasRunning = false;
  bool forced = false;  // the supervisor did not stop in time and was killed
};
// Asks the supervisor to stop and waits up to `timeoutMs`; then kills what
// is left. Removes what a crashed supervisor left behind either way.
StopOutcome stopDevice(const DeviceLayout& layout, uint32_t timeoutMs);

struct ServiceRestartOutcome {
  std::string failure;  // empty: restarted
  pid_t pid = 0;        // its new pid
};
// Asks the running supervisor to restart one service (with what depends on
// it) and waits up to `timeoutMs` until it runs again under a new pid.
ServiceRestartOutcome restartService(const DeviceLayout& layout, const std::string& service, uint32_t timeoutMs);

struct ServiceStatus {
  ServiceRecord record;
  bool alive = false;  // the recorded process runs
  uint64_t uptimeSeconds = 0;
  bool healthy = false;
  std::string health;  // in words
};
struct DeviceStatus {
  bool running = false;
  pid_t supervisorPid = 0;
  uint64_t supervisorUptimeSeconds = 0;
  std::string phase;
  std::string detail;
  uint32_t agentPort = 0;
  std::vector<ServiceStatus> services;
  // What the bridge last published of the sub-agents; empty when it has
  // published nothing (yet).
  std::optional<BridgeStatus> bridge;
  bool healthy() const;
};
DeviceStatus deviceStatus(const DeviceLayout& layout);

}  // namespace kvx::device
