// kvx-agentx-bridge: the device's AgentX master for sub-agents that speak
// through mailboxes (see bridge.h). Runs in the foreground until SIGTERM,
// SIGINT or SIGHUP; the device supervisor starts it beside the agent.
//
//   kvx-agentx-bridge [--agentx-socket PATH] [--probe-interval MS]
//                     [--reconnect-interval MS] [--status-file PATH]
//                     [--book-file PATH]
//
// Exit codes: 0 stopped when asked; 1 the master mailbox could not be had;
// 3 it is held by the sub-agents of a bridge that ended but their books
// are lost, so only restarting them brings their sessions back (the
// supervisor does).
#include <CLI/CLI.hpp>
#include <iostream>

#include "bridge.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/instance.h"
#include "kvx/platform/termination_request.h"

namespace {

// How long another bridge (one still ending) may keep the master mailbox
// and its books.
constexpr uint32_t kOpenPatienceMs = 10000;
constexpr int kExitSessionsLost = 3;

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
  std::string bookFile = (kvx::platform::instanceHome() / "run" / "agentx-bridge-book.json").string();
  app.add_option("--book-file", bookFile,
                 "where the sub-agents' sessions are kept for a bridge started after this one "
                 "(default <instance>/run/agentx-bridge-book.json; empty: nowhere)");
  CLI11_PARSE(app, argc, argv);
  options.statusFile = statusFile;
  options.bookFile = bookFile;

  kvx::platform::watchForTermination();
  kvx::agentx::Bridge bridge(options);
  std::string why;
  const uint32_t start = kvx::platform::tickCount();
  kvx::agentx::OpenOutcome opened;
  while ((opened = bridge.open(&why)) == kvx::agentx::OpenOutcome::Busy) {
    if (kvx::platform::terminationRequested() || kvx::platform::tickCount() - start >= kOpenPatienceMs) {
      std::cerr << "kvx-agentx-bridge: " << why << "\n";
      return 1;
    }
    kvx::platform::sleepMilliseconds(100);
  }
  if (opened == kvx::agentx::OpenOutcome::SessionsLost) {
    std::cerr << "kvx-agentx-bridge: " << why << "\n";
    return kExitSessionsLost;
  }
  std::cout << "kvx-agentx-bridge: relaying AGENTX_MASTER to " << options.agentSocket
            << (opened == kvx::agentx::OpenOutcome::TookOver ? " (taken over from the bridge before)" : "")
            << std::endl;
  bridge.run([] { return !kvx::platform::terminationRequested(); });
  std::cout << "kvx-agentx-bridge: stopped" << std::endl;
  return 0;
}
