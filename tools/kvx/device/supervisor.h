// The device supervisor: runs the device's services as its children, in
// order (the agent, the AgentX bridge, then each sub-agent), and keeps them
// running until it is asked to stop.
//
// Start: each service is started once the one before it is ready (the agent
// when its AgentX socket accepts connections, the bridge when its mailbox
// exists; sub-agents at once). A core service (agent or bridge) that ends or
// is not ready in time during this first start fails the whole start: the
// supervisor stops what it started and run() returns the reason.
//
// Crashes: a service that ends without being asked to is logged (event log
// and supervisor log) and started again after a back-off that doubles from
// the initial delay up to the maximum, and starts over once the service had
// run for a minute. When the bridge ends, only the bridge is started again:
// the sub-agents keep the master mailbox open, and the next bridge takes it
// over with the sessions and registrations the one before saved, and
// replays them to the agent (bridge.h), so the sub-agents go on unaware. A
// bridge that cannot do so (the saved sessions are lost) ends with
// kBridgeExitSessionsLost: then the sub-agents, whose runtime never opens
// its session again on its own, are stopped and started again once a new
// bridge is ready. When the agent ends, only the agent is started again:
// the bridge replays the sessions to the new agent. A sub-agent that ends
// is restarted alone.
//
// Restart on request: a request file for a service (DeviceLayout::
// restartRequest, written by `kvx device restart SERVICE`) makes the
// supervisor stop that service and start it again at once, with what
// depends on it as above (a bridge stopped on request is taken over from
// like one that died), without any back-off.
//
// Stop: when the stop check says so, services are stopped in reverse
// order: SIGTERM, then SIGKILL after the stop timeout.
//
// The state (service_state.h) and each running service's pid file are
// rewritten whenever something changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device_layout.h"
#include "kvx/platform/child_process.h"
#include "service_state.h"

namespace kvx::device {

enum class ServiceKind { Agent, Bridge, SubAgent };

// The bridge's exit code when the master mailbox is held by the sub-agents
// of a bridge that ended but their saved sessions cannot be read.
inline constexpr int kBridgeExitSessionsLost = 3;

struct ServiceSpec {
  std::string name;
  ServiceKind kind = ServiceKind::SubAgent;
  platform::ProcessSpec process;
};

struct SupervisorTiming {
  uint32_t initialBackoffMs = 500;
  uint32_t maxBackoffMs = 30000;
  uint32_t stableAfterMs = 60000;
  uint32_t readyTimeoutMs = 15000;
  uint32_t stopTimeoutMs = 5000;
  uint32_t pollMs = 50;
};

// What the supervisor reports: one line for the supervisor log, and events.
struct SupervisorReports {
  std::function<void(const std::string&)> line;
  std::function<void(uint32_t code, uint32_t parameter1, uint32_t parameter2)> event;
};

class Supervisor {
public:
  Supervisor(DeviceLayout layout, std::vector<ServiceSpec> services, SupervisorReports reports,
             SupervisorTiming timing = {});

  // Runs until `stopRequested` returns true. 0 after a clean stop; 1 when
  // the first start failed, with the reason in *failure.
  int run(const std::function<bool()>& stopRequested, std::string* failure);

private:
  struct Running {
    platform::ChildProcess child;
    std::string state = "stopped";
    std::string detail;
    uint32_t restarts = 0;
    uint32_t backoffMs = 0;
    uint32_t startedAt = 0;    // tick of the last start
    uint32_t startAfter = 0;   // tick before which it is not started again
    bool waiting = false;      // ended; startAfter applies
  };

  bool startService(size_t index);
  bool waitUntilReady(size_t index, const std::function<bool()>& stopRequested, std::string* why);
  void stopService(size_t index, const char* state);
  void stopFrom(size_t first, const char* state);
  // Stops the services that depend on service `index` and marks them to be
  // started again as soon as it is ready.
  void stopDependants(size_t index);
  void restartOnRequest(size_t index, const std::function<bool()>& stopRequested);
  void publish(const std::string& phase, const std::string& detail = {});
  bool isReady(size_t index) const;

  DeviceLayout layout_;
  std::vector<ServiceSpec> specs_;
  SupervisorReports reports_;
  SupervisorTiming timing_;
  std::vector<Running> services_;
  std::string phase_;
};

}  // namespace kvx::device
