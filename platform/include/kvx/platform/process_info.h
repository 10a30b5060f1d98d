// Facts about processes by id: whether one still runs, when it started, and
// signalling it. A pid alone can be reused by a later process, so callers
// that keep pids (pid files) keep the start time too and compare both.
#pragma once

#include <cstdint>
#include <filesystem>
#include <sys/types.h>

#include "kvx/platform/child_process.h"
#include "kvx/platform/export.h"

namespace kvx::platform {

KVX_EXPORT pid_t currentProcessId();

// When the process started, in clock ticks after boot; 0 when there is no
// such process (or it has ended and waits to be reaped).
KVX_EXPORT uint64_t processStartTicks(pid_t pid);

// True while process `pid` runs and is the one that started at
// `startTicks`.
KVX_EXPORT bool processIsRunning(pid_t pid, uint64_t startTicks);

// Seconds since the process that started at `startTicks` started.
KVX_EXPORT uint64_t secondsSinceStart(uint64_t startTicks);

// Sends the signal to process `pid`; false when there is no such process
// or it is not ours to signal.
KVX_EXPORT bool signalProcess(pid_t pid, ProcessSignal which);

// The path of this process's program file.
KVX_EXPORT std::filesystem::path currentExecutable();

}  // namespace kvx::platform
