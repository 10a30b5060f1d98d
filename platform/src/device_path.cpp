/*
 * Maps a device path to a host path under the storage root. The path is first split into checked
 * names, then walked folder by folder from the canonical root, following links only while they
 * stay inside it and creating missing folders if asked. The outcome is either a path or an error
 * code.
 */
#include "kvx/platform/device_path.h"

#include <string>
#include <vector>

#include "kvx/platform/instance.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/text.h"

namespace kvx::platform {
namespace fs = std::filesystem;

namespace {

// Compares text only, so both paths must already be canonical. The '/' test keeps root "/data/a"
// from accepting "/data/ab".
bool inside(const fs::path& candidate, const fs::path& root) {
  const std::string c = candidate.string(), r = root.string();
  return c == r || (c.size() > r.size() && c.compare(0, r.size(), r) == 0 && c[r.size()] == '/');
}

// The names of the path, or an error.
uint32_t splitNames(std::u16string_view devicePath, std::vector<std::string>* names) {
  size_t start = 0;
  for (size_t i = 0; i <= devicePath.size(); ++i) {
    // Running i up to the size itself ends the last name without a separator. "\dir//x" gives
    // "dir" and "x".
    if (i < devicePath.size() && devicePath[i] != u'\\' && devicePath[i] != u'/') continue;
    const std::u16string_view name = devicePath.substr(start, i - start);
    start = i + 1;
    if (name.empty() || name == u".") continue;
    // Refused rather than resolved, even where it would stay inside the root.
    if (name == u"..") return error::kAccessDenied;
    // A colon would be a drive prefix such as "C:", and a NUL would cut the path short in system
    // calls.
    if (name.find(u':') != std::u16string_view::npos || name.find(u'\0') != std::u16string_view::npos)
      return error::kInvalidParameter;
    names->push_back(utf16ToUtf8(name));
  }
  return names->empty() ? error::kInvalidParameter : 0;
}

// Where `path` (which exists as a link) leads, if that stays inside root.
uint32_t followLink(const fs::path& path, const fs::path& root, fs::path* target) {
  std::error_code ec;
  *target = fs::weakly_canonical(path, ec);
  if (ec) return fromErrno(ec.value());
  return inside(*target, root) ? 0 : error::kAccessDenied;
}

}  // namespace

ResolvedDevicePath resolveDevicePath(std::u16string_view devicePath, DeviceFolders folders) {
  ResolvedDevicePath result;
  std::vector<std::string> names;
  if ((result.error = splitNames(devicePath, &names)) != 0) return result;

  std::error_code ec;
  const fs::path root = fs::canonical(storageRoot(), ec);
  if (ec) {
    result.error = fromErrno(ec.value());
    return result;
  }
  fs::path current = root;
  // The last name is left for after the loop, as it need not exist.
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    fs::path next = current / names[i];
    // Doesn't follow links, so each one reaches the check below.
    const fs::file_status status = fs::symlink_status(next, ec);
    if (status.type() == fs::file_type::not_found) {
      if (folders == DeviceFolders::MustExist) {
        result.error = error::kPathNotFound;
        return result;
      }
      fs::create_directory(next, ec);
      if (ec) {
        result.error = fromErrno(ec.value());
        return result;
      }
    } else if (status.type() == fs::file_type::symlink) {
      // next becomes the link's target, so the walk goes on from the real folder.
      if ((result.error = followLink(next, root, &next)) != 0) return result;
      if (!fs::is_directory(next, ec)) {
        result.error = error::kPathNotFound;
        return result;
      }
    } else if (status.type() != fs::file_type::directory) {
      // Without an ec, something other than a folder, such as a plain file, stands in the middle
      // of the path.
      result.error = ec ? fromErrno(ec.value()) : error::kPathNotFound;
      return result;
    }
    current = next;
  }
  fs::path file = current / names.back();
  if (fs::symlink_status(file, ec).type() == fs::file_type::symlink) {
    fs::path target;
    if ((result.error = followLink(file, root, &target)) != 0) return result;
  }
  // For a link this is the link's own path; the target served only for the check.
  result.path = std::move(file);
  return result;
}

}  // namespace kvx::platform
