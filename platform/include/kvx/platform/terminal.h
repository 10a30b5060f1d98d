// Whether a program talks to a person: commands that ask before they do
// something that cannot be undone ask only when someone can answer, and
// progress of long work is shown only where someone watches.
#pragma once

#include "kvx/platform/export.h"

namespace kvx::platform {

// True when standard input is a terminal.
[[nodiscard]] KVX_EXPORT bool standardInputIsTerminal();

// True when standard error is a terminal.
[[nodiscard]] KVX_EXPORT bool standardErrorIsTerminal();

}  // namespace kvx::platform
