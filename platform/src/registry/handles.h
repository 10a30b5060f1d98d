// The process-wide table of open registry key handles.
//
// A handle is a number that names a key id of the current instance. Numbers
// are handed out once per process and never again, so a stale handle finds
// nothing instead of another key. Handles made before the instance was
// switched (tests do that) are stale as well.
#pragma once

#include <cstdint>

#include "kvx/platform/registry.h"
#include "registry/connection.h"

namespace kvx::platform::registry {

HKEY addHandle(KeyId id);
// The key of a handle or predefined root; false for an unknown handle.
bool keyOfHandle(HKEY handle, KeyId* id);
// True for the predefined roots, which are never in the table.
bool isPredefinedHandle(HKEY handle);
// False when the handle was not open.
bool removeHandle(HKEY handle);

}  // namespace kvx::platform::registry
