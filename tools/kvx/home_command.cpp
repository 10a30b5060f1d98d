/*
 * Adds the `home` subcommand, whose callback prints the instance directory's path as one line on
 * stdout.
 */
#include <iostream>

#include "commands.h"
#include "kvx/platform/instance.h"

namespace kvx::tools {

void addHomeCommand(CLI::App& app) {
  auto* home = app.add_subcommand("home", "print the device instance directory (created on first use)");
  home->callback([] { std::cout << kvx::platform::instanceHome().string() << "\n"; });
}

}  // namespace kvx::tools
