// The class a ProgID names, read from the device registry: the one lookup
// behind the COM runtime's CLSIDFromProgID and the registry class's.
//
// A ProgID names one key directly under HKEY_CLASSES_ROOT, whose "CLSID"
// subkey holds the braced class id as its unnamed string value. ProgIDs come
// from outside (scripts, hosts, configuration), so text that would reach any
// other key (a '\', or too long to be one key name) is refused before the
// registry is asked.
#pragma once

#include <cstdint>
#include <string_view>

#include "kvx/platform/export.h"
#include "kvx/platform/guid.h"

namespace kvx::platform {

// Returns 0 with the class in *clsid, else a platform error number and
// *clsid untouched:
//   kInvalidName   the text cannot be a ProgID (empty, a '\', over 255 units);
//   kFileNotFound  the ProgID, its CLSID key or the key's unnamed value is missing;
//   kInvalidData   the value is no string or no braced class id;
//   any other      the registry's own failure.
// Callers turn these into their own result codes.
[[nodiscard]] KVX_EXPORT uint32_t classOfProgId(std::u16string_view progId, Guid* clsid);

}  // namespace kvx::platform
