// kvx: the console of the device instance.
#include <iostream>

#include "commands.h"

int main(int argc, char** argv) {
  CLI::App app{"kvx - console of the handheld runtime's device instance"};
  app.require_subcommand(1);
  kvx::tools::addHomeCommand(app);
  kvx::tools::addRegCommand(app);
  kvx::tools::addFormatCommand(app);
  kvx::tools::addLogCommand(app);
  kvx::tools::addSnmpCommand(app);
  kvx::tools::addScanCommand(app);
  kvx::tools::addConnectCommand(app);
  kvx::tools::addDeviceCommand(app);
  kvx::tools::addWedgeCommand(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const kvx::tools::CommandExit& e) {
    return e.code;
  } catch (const std::exception& e) {
    std::cerr << "kvx: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
