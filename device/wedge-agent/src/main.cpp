// kvx-wedge-agent: the device's wedge sub-agent. It serves the wedge table
// (wedge_access.h) to the device's agent through the AgentX bridge, prints
// "ready" once registered and runs until SIGTERM or SIGINT.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "kvx/platform/status_exception.h"
#include "kvx/platform/termination_request.h"
#include "kvx/snmp/subagent.h"
#include "wedge_access.h"

namespace {

class WedgeSubAgent : public CSubAgent {
public:
  // The table is handed over, ownership included, in the constructor, so it is in place before
  // main calls Initialize.
  explicit WedgeSubAgent(int timeout) : CSubAgent(timeout) { addAccess(std::make_unique<kvx::wedge::WedgeAccess>()); }
  void Initialize(const char16_t* setupText, const char16_t* name, const char16_t* description,
                  int connectSeconds) override {
    CSubAgent::Initialize(setupText, name, description, connectSeconds);
  }
};

// Turns each byte into one UTF-16 unit without decoding, so the name has to be ASCII.
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The device's wedge sub-agent: the virtual wedge settings of each reader device"};
  std::string name = "wedge";
  int connectSeconds = 60;
  app.add_option("--name", name, "Sub-agent name, also its mailbox (at most 20 characters)");
  app.add_option("--connect-seconds", connectSeconds, "How long to wait for the agent's answer to Open");
  CLI11_PARSE(app, argc, argv);

  // Has to come before the agent is built: a SIGTERM that arrives while Initialize waits for the
  // agent's answer is then held for awaitTermination.
  kvx::platform::holdTerminationSignals();

  try {
    WedgeSubAgent agent(5000);
    agent.Initialize(u"", widen(name).c_str(), u"virtual wedge settings of the reader devices", connectSeconds);
    std::printf("ready\n");
    // Stdout is fully buffered when it is a pipe; without the flush a waiting parent would not see
    // "ready" while the process sleeps in awaitTermination.
    std::fflush(stdout);
    kvx::platform::awaitTermination();
  } catch (const kvx::StatusException& failure) {
    // A failure during start-up ends here with exit code 1, and "ready" is not printed.
    std::fprintf(stderr, "kvx-wedge-agent: %s\n", failure.what());
    return 1;
  }
  return 0;
}
