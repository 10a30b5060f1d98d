// The device instance: one directory that is one device.
//
// $KVX_HOME when set, else $XDG_STATE_HOME/kvx, else ~/.local/state/kvx. The
// directory is created (owner-only) on first use. It holds the registry
// database, the device file system under storage/, and the state of the
// device stand-ins. Names of kernel objects are scoped by the instance tag so
// two instances on one machine never share a lock, mailbox or log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "kvx/platform/export.h"

namespace kvx::platform {

// The instance directory, created when missing. Resolved once per process;
// resetInstanceForTesting() makes the next call read the environment again.
KVX_EXPORT const std::filesystem::path& instanceHome();

// A short stable hash of the instance's absolute path (12 hex digits).
KVX_EXPORT const std::string& instanceTag();

KVX_EXPORT std::filesystem::path registryDatabasePath();
// The device file system root, created when missing; "\Storage Card\" is
// storageRoot()/"Storage Card".
KVX_EXPORT std::filesystem::path storageRoot();

// Forgets the resolved instance so the next call reads KVX_HOME again.
// Only for test fixtures that switch instances inside one process.
KVX_EXPORT void resetInstanceForTesting();

// A number that changes with every resetInstanceForTesting(). Modules that
// cache per-instance state (the registry's connections and key handles)
// compare it to notice the switch without resolving paths on every call.
KVX_EXPORT uint64_t instanceGeneration();

}  // namespace kvx::platform
