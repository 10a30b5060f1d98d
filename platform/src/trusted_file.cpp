/*
 * Checks the type, permissions and folders of a library file named by an absolute path. The tests
 * stop at the first refusal, whose reason goes to the caller's string if one was given.
 */
#include "kvx/platform/trusted_file.h"

#include <sys/stat.h>

namespace kvx::platform {
namespace {

// Returns false in every case, so a check can store its reason and fail in one statement.
bool refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

bool folderIsGuarded(const std::filesystem::path& folder, std::string* why) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return refuse(why, folder.string() + " cannot be examined");
  // Only write access for everyone is refused here; group write access is let through, unlike for
  // the file itself.
  if (info.st_mode & S_IWOTH) return refuse(why, "the folder " + folder.string() + " may be written by anyone");
  return true;
}

}  // namespace

bool isTrustedLibraryFile(const std::filesystem::path& path, std::string* why) {
  if (!path.is_absolute()) return refuse(why, path.string() + " is not an absolute path");
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  if (error) return refuse(why, path.string() + " does not exist");
  struct stat info {};
  if (::stat(real.c_str(), &info) != 0) return refuse(why, path.string() + " cannot be examined");
  if (!S_ISREG(info.st_mode)) return refuse(why, path.string() + " is not a regular file");
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return refuse(why, path.string() + " may be written by its group or by anyone");
  // When the path is a symbolic link, the folder holding the link and the one holding its target
  // are both checked, since write access to either could change which file is reached.
  return folderIsGuarded(path.parent_path(), why) && folderIsGuarded(real.parent_path(), why);
}

}  // namespace kvx::platform
