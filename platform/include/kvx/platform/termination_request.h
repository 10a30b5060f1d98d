// A long-running program's stop request: SIGTERM, SIGINT or SIGHUP set a
// flag that the program's loop looks at, instead of ending it where it
// stands, so it can stop its own children and remove its files first.
// SIGPIPE is ignored from then on (sockets report a gone peer as an error).
#pragma once

#include "kvx/platform/export.h"

namespace kvx::platform {

// Installs the handlers; harmless twice.
KVX_EXPORT void watchForTermination();
// True once one of the signals arrived.
KVX_EXPORT bool terminationRequested();

}  // namespace kvx::platform
