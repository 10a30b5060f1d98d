// Runs the kvx command line: parses it, runs the chosen command, and turns
// every way it can end into the console's exit codes (command_error.h) and
// one "kvx: what: why" line on stderr.
//
// Usage errors name the command they belong to: "kvx: unknown command 'add'",
// "kvx: reg: unknown command 'add' (reg has: import, export, ...)",
// "kvx: reg query: KEY is required", and end with where to find help.
#pragma once

#include <CLI/CLI.hpp>

namespace kvx::tools {

[[nodiscard]] int runConsole(CLI::App& app, int argc, char** argv);

}  // namespace kvx::tools
