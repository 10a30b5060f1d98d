// Running another program in place of this one.
//
// replaceProcess executes `program` with `arguments` (argv[1]...; argv[0]
// is the program's path) and the current environment, with `environment`
// entries ("NAME=value") set over it. On success it does not return: the
// process becomes the program, so its exit status is the caller's. On
// failure it returns the platform error number (2 not found, 5 access
// denied, ...).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kvx/platform/export.h"

namespace kvx::platform {

[[nodiscard]] KVX_EXPORT uint32_t replaceProcess(const std::filesystem::path& program,
                                                 const std::vector<std::string>& arguments,
                                                 const std::vector<std::string>& environment);

// The running program's own file, empty when it cannot be told.
KVX_EXPORT std::filesystem::path currentProgramPath();

}  // namespace kvx::platform
