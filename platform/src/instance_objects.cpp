/*
 * Finds the shared-memory files that belong to this instance by their name prefix, and deletes
 * those that nobody holds.
 */
#include "kvx/platform/instance_objects.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "kvx/platform/instance.h"
#include "kvx/platform/object_name.h"
#include "shared_object_file.h"

namespace kvx::platform {

std::vector<std::string> instanceObjectFiles() {
  // Object files are named "kvx.<tag>.<kind>.<name>" (object_name.h).
  const std::string prefix = "kvx." + instanceTag() + ".";
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be opened yields an empty list rather than an exception.
  for (const auto& entry : std::filesystem::directory_iterator(kSharedMemoryDirectory, error)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

size_t removeUnheldInstanceObjects() {
  size_t removed = 0;
  // The names are collected before the first removal, so deleting does not disturb the directory
  // scan.
  for (const std::string& name : instanceObjectFiles())
    if (detail::removeIfUnheld(std::string(kSharedMemoryDirectory) + "/" + name)) ++removed;
  return removed;
}

}  // namespace kvx::platform
