// The named kernel objects (sections, mutexes, events) of the current device
// instance as a whole: what exists, and clearing away what crashed holders
// left. An object that a live process holds is never touched.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kvx/platform/export.h"

namespace kvx::platform {

// The file names in /dev/shm of every object of the current instance,
// held or not, sorted.
KVX_EXPORT std::vector<std::string> instanceObjectFiles();

// Removes the objects of the current instance that nobody holds (their
// holders died); returns how many. Opening such an object would re-create it
// anyway; this is for leaving nothing behind once a device stops.
KVX_EXPORT size_t removeUnheldInstanceObjects();

}  // namespace kvx::platform
