// The subcommands of kvx. Each area adds its own subcommand in its own file;
// a subcommand's callback reports failures by throwing CommandError, which
// main() prints as "kvx: <message>" and turns into exit code 1.
#pragma once

#include <CLI/CLI.hpp>
#include <stdexcept>
#include <string>

namespace kvx::tools {

struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void addHomeCommand(CLI::App& app);
void addRegCommand(CLI::App& app);
void addFormatCommand(CLI::App& app);
void addLogCommand(CLI::App& app);
void addSnmpCommand(CLI::App& app);
void addScanCommand(CLI::App& app);

}  // namespace kvx::tools
