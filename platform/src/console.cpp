/*
 * Tells whether standard error is a terminal; a closed descriptor counts as none.
 */
#include "kvx/platform/console.h"

#include <unistd.h>

namespace kvx::platform {

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace kvx::platform
