// How a kvx subcommand reports a failure: it throws CommandError, which
// main() prints as "kvx: <message>" and turns into exit code 1.
#pragma once

#include <stdexcept>

namespace kvx::tools {

struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace kvx::tools
