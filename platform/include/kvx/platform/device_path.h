// Device paths: the file names applications use on the device
// ("\Storage Card\orders.txt"), mapped to files under the instance's
// storage folder (instance.h). Both '\' and '/' separate names, so a name
// is always taken inside the device file system, never as a path of the
// host.
//
// A device path may not leave the storage folder: a ".." name is refused,
// and so is a folder or file that is a symbolic link resolving outside it.
// Names with ':' (drives, streams) or a NUL character are refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "kvx/platform/export.h"

namespace kvx::platform {

struct ResolvedDevicePath {
  std::filesystem::path path;  // the host file, when error is 0
  // 0; 87 (invalid parameter) for an empty or malformed name; 5 (access
  // denied) for a path that would leave storage; 3 (path not found) for a
  // folder that does not exist (or is a file) when folders are not created;
  // or the error of creating a folder.
  uint32_t error = 0;
};

enum class DeviceFolders { MustExist, Create };

// Resolves `devicePath`. With DeviceFolders::Create, missing folders on the
// way are created (inside storage only).
[[nodiscard]] KVX_EXPORT ResolvedDevicePath resolveDevicePath(std::u16string_view devicePath, DeviceFolders folders);

}  // namespace kvx::platform
