// The console the tools run in.
#pragma once

#include "kvx/platform/export.h"

namespace kvx::platform {

// Whether standard error is a terminal a person watches (progress is shown
// there, and only then).
KVX_EXPORT bool standardErrorIsTerminal();

}  // namespace kvx::platform
