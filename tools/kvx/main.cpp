// kvx: the console of the device instance.
#include <CLI/CLI.hpp>
#include <iostream>

#include "kvx/platform/instance.h"

int main(int argc, char** argv) {
  CLI::App app{"kvx - console of the handheld runtime's device instance"};
  app.require_subcommand(1);

  auto* home = app.add_subcommand("home", "print the device instance directory (created on first use)");
  home->callback([] { std::cout << kvx::platform::instanceHome().string() << "\n"; });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const std::exception& e) {
    std::cerr << "kvx: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
