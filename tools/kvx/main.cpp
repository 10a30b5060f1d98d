// kvx: the console of the device instance.
//
// Each command group adds itself (commands.h); what every group shares -
// --version, exit codes, the form of error messages, completion and the man
// page - is made here and in console_run / cli_generators from the command
// tree, so a group added later gets it without code of its own.
#include <iostream>

#include "cli_generators.h"
#include "commands.h"
#include "console_run.h"

int main(int argc, char** argv) {
  CLI::App app{"console of the handheld runtime's device instance"};
  app.name("kvx");
  app.set_version_flag("--version", "kvx " KVX_VERSION, "print the version and exit");
  app.require_subcommand(0, 1);
  kvx::tools::addHomeCommand(app);
  kvx::tools::addRegCommand(app);
  kvx::tools::addFormatCommand(app);
  kvx::tools::addLogCommand(app);
  kvx::tools::addSnmpCommand(app);
  kvx::tools::addScanCommand(app);
  kvx::tools::addConnectCommand(app);
  kvx::tools::addDeviceCommand(app);
  kvx::tools::addPropsCommand(app);
  kvx::tools::addScriptCommand(app);
  kvx::tools::addXferCommand(app);
  kvx::tools::addCommandCommand(app);
  kvx::tools::addConfigCommand(app);
  kvx::tools::addPowerCommand(app);
  kvx::tools::addWedgeCommand(app);
  kvx::tools::addStatusCommand(app);

  // Hidden (empty group): for the build, which installs what it prints.
  std::string generate;
  app.add_option("--generate", generate, "print the bash completion script or the man page")
      ->check(CLI::IsMember({"bash-completion", "man"}))
      ->group("");
  app.final_callback([&app, &generate] {
    if (generate == "bash-completion") {
      std::cout << kvx::tools::bashCompletion(app);
    } else if (generate == "man") {
      std::cout << kvx::tools::manPage(app, KVX_VERSION);
    } else if (app.get_subcommands().empty()) {
      throw CLI::RequiredError("A subcommand");  // kvx alone: named as usage error by runConsole
    }
  });
  return kvx::tools::runConsole(app, argc, argv);
}
