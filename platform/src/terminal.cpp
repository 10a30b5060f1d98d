/*
 * Tells whether standard input and standard error are connected to a terminal.
 */
#include "kvx/platform/terminal.h"

#include <unistd.h>

namespace kvx::platform {

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace kvx::platform
