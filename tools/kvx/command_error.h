// How a kvx subcommand reports a failure: it throws CommandError, which
// main() prints as "kvx: <message>" and turns into exit code 1, or
// CommandExit for an exit code alone.
#pragma once

#include <stdexcept>

namespace kvx::tools {

struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Ends kvx with `code` and nothing more to say: the command has printed
// what it had (`kvx device status` of a device that is not healthy).
struct CommandExit {
  int code;
};

}  // namespace kvx::tools
