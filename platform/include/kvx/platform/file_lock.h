// An exclusive lock on a file, held for as long as the object lives and let
// go by the system when the holder dies, so a lock left by a crashed holder
// is never in the way. Programs that must run once per device instance (the
// device supervisor) hold one; others ask whether it is held.
#pragma once

#include <filesystem>

#include "kvx/platform/export.h"

namespace kvx::platform {

class KVX_EXPORT FileLock {
public:
  // Takes the lock on `path` (created owner-only when missing) without
  // waiting; an empty object when someone else holds it or the file cannot
  // be opened.
  static FileLock tryAcquire(const std::filesystem::path& path);

  FileLock() noexcept = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Lets go of the lock (the file stays).
  void release() noexcept;

private:
  int fd_ = -1;
};

// True when some process holds the lock on `path` now; false also when the
// file does not exist.
KVX_EXPORT bool fileLockIsHeld(const std::filesystem::path& path);

}  // namespace kvx::platform
