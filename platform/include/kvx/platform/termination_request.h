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

// For a program whose main thread only waits to be stopped (a sub-agent):
// holds SIGTERM and SIGINT back in the calling thread. Call it before any
// thread starts, so that every thread inherits the mask and the signal
// waits for awaitTermination instead of ending the process where it stands.
KVX_EXPORT void holdTerminationSignals();
// Blocks until SIGTERM or SIGINT arrives; holdTerminationSignals first.
KVX_EXPORT void awaitTermination();

}  // namespace kvx::platform
