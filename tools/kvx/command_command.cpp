// kvx command: a reader command through the device API and the device's
// reader-command server, e.g. kvx command "beep 3000 200; led good-read on".
// Exit codes: 0 done, 1 failed on the device, 3 the server or the reader
// engine refused the command.
#include <iostream>

#include "commands.h"
#include "kvx/devapi_services.h"
#include "kvx/platform/text.h"
#include "service_codes.h"

namespace kvx::tools {

void addCommandCommand(CLI::App& app) {
  auto text = std::make_shared<std::string>();
  auto* command = app.add_subcommand("command", "carry out a reader command (see docs/kvx-command.md)");
  command->add_option("TEXT", *text, "the command, e.g. \"beep\" or \"device SCANNER2; scanner off\"")->required();
  command->callback([text] {
    const uint32_t result = KVXCommand(kvx::platform::utf8ToUtf16(*text).c_str());
    if (result == 0) return;
    std::cerr << "kvx: command: " << describeServiceCode(result) << "\n";
    throw CLI::RuntimeError(exitCodeOfServiceFailure(result));
  });
}

}  // namespace kvx::tools
