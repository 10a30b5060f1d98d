// kvx-agentx-bridge: the device's AgentX master for sub-agents that speak
// through mailboxes (see bridge.h). Runs in the foreground until SIGTERM,
// SIGINT or SIGHUP; the device supervisor starts it beside the agent.
//
//   kvx-agentx-bridge [--agentx-socket PATH] [--probe-interval MS]
//                     [--reconnect-interval MS] [--status-file PATH]
#include <CLI/CLI.hpp>
#include <iostream>

#include "bridge.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/instance.h"
#include "kvx/platform/termination_request.h"

namespace {

// How long the master mailbox may still be held by the sub-agents of a
// bridge that ended: they let go as they end.
constexpr uint32_t kOpenPatienceMs = 10000;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kvx-agentx-bridge - relays the sub-agents' mailboxes to the device agent's AgentX socket"};
  kvx::agentx::BridgeOptions options;
  options.agentSocket = (kvx::platform::instanceHome() / "run" / "agentx.sock").string();
  app.add_option("--agentx-socket", options.agentSocket, "the agent's AgentX socket (default <instance>/run/agentx.sock)");
  app.add_option("--probe-interval", options.probeIntervalMs, "how often, in ms, sub-agents are checked (default 1000)")
      ->check(CLI::Range(10u, 600000u));
  app.add_option("--reconnect-interval", options.reconnectIntervalMs,
                 "how often, in ms, a lost agent is tried again (default 100)")
      ->check(CLI::Range(10u, 60000u));
  std::string statusFile;
  app.add_option("--status-file", statusFile, "where to keep what is known of each sub-agent (JSON; default none)");
  CLI11_PARSE(app, argc, argv);
  options.statusFile = statusFile;

  kvx::platform::watchForTermination();
  kvx::agentx::Bridge bridge(options);
  std::string why;
  const uint32_t start = kvx::platform::tickCount();
  while (!bridge.open(&why)) {
    if (kvx::platform::terminationRequested() || kvx::platform::tickCount() - start >= kOpenPatienceMs) {
      std::cerr << "kvx-agentx-bridge: " << why << "\n";
      return 1;
    }
    kvx::platform::sleepMilliseconds(100);
  }
  std::cout << "kvx-agentx-bridge: relaying AGENTX_MASTER to " << options.agentSocket << std::endl;
  bridge.run([] { return !kvx::platform::terminationRequested(); });
  std::cout << "kvx-agentx-bridge: stopped" << std::endl;
  return 0;
}
