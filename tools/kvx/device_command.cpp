// kvx device: the device's services (the SNMP agent, the AgentX bridge and
// the sub-agents listed in the registry) under one supervisor.
//
//   kvx device start [--timeout S]   start them (nothing to do when running)
//   kvx device stop [--timeout S]    stop them (nothing to do when stopped)
//   kvx device restart [SERVICE]     stop, then start; or restart one service
//   kvx device status [-o json]      each service: pid, uptime, health; each
//                                    sub-agent the bridge knows: subtrees,
//                                    requests served, last error
//   kvx device run                   the supervisor itself, in the foreground
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>

#include "agent_probe.h"
#include "commands.h"
#include "device_control.h"

namespace kvx::tools {

namespace {

using device::DeviceStatus;

// An empty failure text is what counts as success here, and a device that was already running also
// ends without an error, only with other words. The agent's port is printed in both cases. The
// option's upper limit of 3600 seconds becomes 3600000 milliseconds, well inside 32 bits.
void start(uint32_t timeoutSeconds) {
  const device::StartOutcome outcome = device::startDevice(device::currentLayout(), timeoutSeconds * 1000);
  if (!outcome.failure.empty()) throw CommandError("device: " + outcome.failure);
  std::cout << (outcome.alreadyRunning ? "device already running" : "device started") << ": agent on udp:127.0.0.1:"
            << outcome.agentPort << "\n";
}

// Finding nothing to stop is not an error, and the restart without a service name relies on that
// to go on to its start. wasRunning is tested first, so forced counts only for a device that did
// run.
void stop(uint32_t timeoutSeconds) {
  const device::StopOutcome outcome = device::stopDevice(device::currentLayout(), timeoutSeconds * 1000);
  if (!outcome.wasRunning) std::cout << "device not running\n";
  else if (outcome.forced) std::cout << "device stopped (the supervisor did not stop in time and was killed)\n";
  else std::cout << "device stopped\n";
}

// Only prints; the exit code is decided by the caller from the same status, after this returns.
void printStatus(const DeviceStatus& status, bool json) {
  if (json) {
    nlohmann::json out{{"running", status.running}, {"phase", status.phase}, {"healthy", status.healthy()}};
    // detail, supervisor and agent_port are left out when they do not apply, so readers of the
    // JSON must test for these keys, while running, phase and healthy are always present.
    if (!status.detail.empty()) out["detail"] = status.detail;
    if (status.running) {
      out["supervisor"] = {{"pid", status.supervisorPid}, {"uptime_seconds", status.supervisorUptimeSeconds}};
      out["agent_port"] = status.agentPort;
    }
    // Set before the loop so that a device without services gives an empty array; push_back alone
    // would leave the key out.
    out["services"] = nlohmann::json::array();
    // A service that is not alive gets pid 0 whatever its record still holds; the text table shows
    // "-" for the same case.
    for (const auto& s : status.services)
      out["services"].push_back({{"name", s.record.name},
                                 {"pid", s.alive ? s.record.pid : 0},
                                 {"uptime_seconds", s.uptimeSeconds},
                                 {"restarts", s.record.restarts},
                                 {"state", s.record.state},
                                 {"healthy", s.healthy},
                                 {"health", s.health}});
    // Without bridge data both keys are missing, which differs from an empty sub_agents array,
    // where the bridge data is there but lists none.
    if (status.bridge) {
      out["agent_connected_to_bridge"] = status.bridge->agentConnected;
      out["sub_agents"] = nlohmann::json::array();
      for (const auto& a : status.bridge->subAgents)
        out["sub_agents"].push_back({{"name", a.name},
                                     {"connected", a.connected},
                                     {"sessions", a.sessions},
                                     {"subtrees", a.subtrees},
                                     {"requests_served", a.requestsServed},
                                     {"last_error", a.lastError}});
    }
    std::cout << out.dump(2) << "\n";
    return;
  }
  // A device that is not running gets no tables. The phase "failed" is the one case in which the
  // reason of the last start is added.
  if (!status.running) {
    std::cout << "device: stopped\n";
    if (status.phase == "failed") std::cout << "last start failed: " << status.detail << "\n";
    return;
  }
  std::cout << "device: " << status.phase << " (supervisor pid " << status.supervisorPid << ", up "
            << device::formatDuration(status.supervisorUptimeSeconds) << ")\n";
  // setw holds for the next output only, so each row sets its widths again. The widths 16, 9, 12
  // and 10 must be the same here and in the row loop, or the columns drift apart. A longer text is
  // not cut but pushes the rest of its row to the right.
  std::cout << std::left << std::setw(16) << "SERVICE" << std::setw(9) << "PID" << std::setw(12) << "UPTIME"
            << std::setw(10) << "RESTARTS" << "HEALTH\n";
  for (const auto& s : status.services) {
    std::cout << std::left << std::setw(16) << s.record.name << std::setw(9)
              << (s.alive ? std::to_string(s.record.pid) : "-") << std::setw(12)
              << (s.alive ? device::formatDuration(s.uptimeSeconds) : "-") << std::setw(10) << s.record.restarts
              << (s.healthy ? "ok: " : "FAIL: ") << s.health << "\n";
  }
  // The order of the two tests matters: the bridge data may only be looked into once it is known
  // to be there.
  if (!status.bridge || status.bridge->subAgents.empty()) return;
  std::cout << "\n" << std::left << std::setw(22) << "SUB-AGENT" << std::setw(10) << "SERVED" << "SUBTREES\n";
  for (const auto& a : status.bridge->subAgents) {
    std::string subtrees;
    // The separator goes in front of each subtree but the first, so two subtrees A and B print as
    // "A, B" and none leaves the text empty, shown as "-" below.
    for (const std::string& subtree : a.subtrees) subtrees += (subtrees.empty() ? "" : ", ") + subtree;
    std::cout << std::left << std::setw(22) << a.name << std::setw(10) << a.requestsServed
              << (subtrees.empty() ? "-" : subtrees) << (a.connected ? "" : " (agent away)") << "\n";
    // The padded empty text moves the error under the SERVED column, below the sub-agent it
    // belongs to.
    if (!a.lastError.empty()) std::cout << std::left << std::setw(22) << "" << "last error: " << a.lastError << "\n";
  }
}

}  // namespace

// The callbacks run while the command line is parsed, after this function has returned. The option
// values therefore live in shared pointers that the callbacks capture by value; plain locals
// captured by reference would be gone by then.
void addDeviceCommand(CLI::App& app) {
  auto* group = app.add_subcommand("device", "run the device's services: SNMP agent, AgentX bridge, sub-agents");
  group->require_subcommand(1);

  // One value serves start, stop and restart. They cannot disturb each other, because exactly one
  // subcommand is accepted per call, and 30 stays in place when the option is not given.
  auto timeout = std::make_shared<uint32_t>(30);
  auto* startCommand = group->add_subcommand("start", "start the device's services (nothing to do when they run)");
  startCommand->add_option("--timeout", *timeout, "seconds to wait for the device to come up (default 30)")
      ->check(CLI::Range(1u, 3600u));
  startCommand->callback([timeout] { start(*timeout); });

  auto* stopCommand = group->add_subcommand("stop", "stop the device's services (nothing to do when stopped)");
  stopCommand->add_option("--timeout", *timeout, "seconds to wait before killing them (default 30)")
      ->check(CLI::Range(1u, 3600u));
  stopCommand->callback([timeout] { stop(*timeout); });

  auto service = std::make_shared<std::string>();
  auto* restartCommand =
      group->add_subcommand("restart", "stop, then start the device's services; or restart one of them");
  restartCommand->add_option("service", *service,
                             "restart only this service (and what depends on it), e.g. snmpd or agentx-bridge");
  restartCommand->add_option("--timeout", *timeout, "seconds to wait for each step (default 30)")
      ->check(CLI::Range(1u, 3600u));
  // Without a service name, stop and start each get the full timeout, so the default allows 30
  // seconds for the one and another 30 for the other. An exception from stop leaves the start
  // undone.
  restartCommand->callback([timeout, service] {
    if (service->empty()) {
      stop(*timeout);
      start(*timeout);
      return;
    }
    const device::ServiceRestartOutcome outcome =
        device::restartService(device::currentLayout(), *service, *timeout * 1000);
    if (!outcome.failure.empty()) throw CommandError("device: " + outcome.failure);
    std::cout << *service << " restarted: pid " << outcome.pid << "\n";
  });

  auto format = std::make_shared<std::string>("text");
  auto* statusCommand = group->add_subcommand("status", "each service with its pid, uptime and health");
  statusCommand->add_option("-o,--output", *format, "text or json")->check(CLI::IsMember({"text", "json"}));
  // The status is printed before the exit code is raised, so a script that gets 1 still has the
  // full output to look at.
  statusCommand->callback([format] {
    const DeviceStatus status = device::deviceStatus(device::currentLayout());
    printStatus(status, *format == "json");
    // 1 unless everything runs and answers, so scripts can wait on it.
    if (!status.healthy()) throw CommandExit(1);
  });

  auto* runCommand = group->add_subcommand("run", "the supervisor itself, in the foreground (what start runs)");
  runCommand->callback([] {
    // A nonzero result of the supervisor becomes the exit code of the command unchanged; zero
    // returns normally.
    if (int code = device::runSupervisor(device::currentLayout())) throw CommandExit(code);
  });
}

}  // namespace kvx::tools
