// Whether a file named by configuration may be loaded as code.
//
// A registry value that names a library must not let anyone who can write a
// file or a folder choose code that the device then runs. A library is
// trusted when its path is absolute, it is (after following links) a regular
// file that neither its group nor others may write, and neither the folder
// the path names nor the folder the file really lies in may be written by
// others (a world-writable folder, even a sticky one like /tmp, lets anyone
// put a file there first).
#pragma once

#include <filesystem>
#include <string>

#include "kvx/platform/export.h"

namespace kvx::platform {

// True when `path` is trusted as above; otherwise false with the reason in
// `*why` (when given).
[[nodiscard]] KVX_EXPORT bool isTrustedLibraryFile(const std::filesystem::path& path, std::string* why = nullptr);

}  // namespace kvx::platform
