#include "shared_object_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "kvx/platform/object_name.h"
#include "kvx/platform/platform_error.h"

namespace kvx::platform::detail {

namespace {

// Each retry means another process created or removed the object in
// between, so a few attempts are plenty; the bound only guards against a
// livelock turning into a hang.
constexpr int kMaxAttempts = 10000;

int lockFile(int fd, int operation) {
  int rc;
  do rc = ::flock(fd, operation);
  while (rc != 0 && errno == EINTR);
  return rc;
}

// True when `fd` is the file now linked at `path`.
bool stillLinkedAt(int fd, const std::string& path) {
  struct stat held {}, linked {};
  if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &linked) != 0) return false;
  return held.st_dev == linked.st_dev && held.st_ino == linked.st_ino;
}

// Our holders make these files 0600 and owned by us. Anything else under
// one of our names was put there by someone else; using it would let them
// read or steer our state.
bool madeByUs(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

enum class Found { Live, Stale, Vanished };

// Takes a hold on the file just opened from `path`, or finds out why it
// can't: it was removed meanwhile (Vanished), or nobody held it (Stale, and
// now removed).
uint32_t joinExisting(int fd, const std::string& path, Found& found) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fromErrno(errno);
  if (!madeByUs(status)) return error::kAccessDenied;

  if (lockFile(fd, LOCK_EX | LOCK_NB) == 0) {
    if (!stillLinkedAt(fd, path)) {
      found = Found::Vanished;
      return error::kSuccess;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fromErrno(errno);
    found = Found::Stale;
    return error::kSuccess;
  }
  if (errno != EWOULDBLOCK) return fromErrno(errno);

  // Someone holds it. Between the failed try and this lock every holder may
  // have closed, and the last one removed the file, hence the check.
  if (lockFile(fd, LOCK_SH) != 0) return fromErrno(errno);
  found = stillLinkedAt(fd, path) ? Found::Live : Found::Vanished;
  return error::kSuccess;
}

uint32_t mapWhole(int fd, HeldObject& held) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fromErrno(errno);
  // Our objects get their size before their name; an empty one is not ours.
  if (status.st_size <= 0) return error::kInvalidHandle;
  size_t size = static_cast<size_t>(status.st_size);
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return fromErrno(errno);
  held.view = view;
  held.size = size;
  return error::kSuccess;
}

// Gives the unnamed file `fd` the name `path`; fails with EEXIST when the
// name is taken. The /proc route works for any process; AT_EMPTY_PATH is
// the way when /proc is not mounted (recent kernels allow it to the file's
// opener).
bool linkUnderName(int fd, const std::string& path) {
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, procPath, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// Builds a new object and links it at `path`. `nameTaken` reports that
// another process linked one first; nothing is held then.
uint32_t createAndPublish(const std::string& path, size_t size, const Initializer& initialize, HeldObject& held,
                          bool& nameTaken) {
  int fd = ::open(kSharedMemoryDirectory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return fromErrno(errno);
  auto fail = [&](uint32_t error) {
    if (held.view) ::munmap(held.view, held.size);
    held = {};
    ::close(fd);
    return error;
  };

  // The umask must not loosen or tighten what the holders rely on.
  if (::fchmod(fd, 0600) != 0) return fail(fromErrno(errno));
  // Reserving the memory now reports a full /dev/shm here, as an error,
  // rather than as SIGBUS on first touch.
  if (int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(size)); rc != 0) return fail(fromErrno(rc));
  if (uint32_t error = mapWhole(fd, held)) return fail(error);
  if (initialize) initialize(held.view, held.size);
  if (lockFile(fd, LOCK_SH) != 0) return fail(fromErrno(errno));

  if (!linkUnderName(fd, path)) {
    if (errno != EEXIST) return fail(fromErrno(errno));
    nameTaken = true;
    return fail(error::kSuccess);
  }
  held.fd = fd;
  held.existed = false;
  return error::kSuccess;
}

}  // namespace

uint32_t holdObject(const std::string& path, size_t createSize, bool createIfMissing,
                    const Initializer& initialize, HeldObject& held) {
  held = {};
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      Found found = Found::Vanished;
      if (uint32_t error = joinExisting(fd, path, found)) {
        ::close(fd);
        return error;
      }
      if (found == Found::Live) {
        if (uint32_t error = mapWhole(fd, held)) {
          releaseObject(fd, path);
          held = {};
          return error;
        }
        held.fd = fd;
        held.existed = true;
        return error::kSuccess;
      }
      ::close(fd);
      if (found == Found::Vanished) continue;
      // Stale and removed: a fresh object takes its place below.
    } else if (errno == ELOOP) {
      return error::kAccessDenied;  // a symbolic link under our name is not ours
    } else if (errno != ENOENT) {
      return fromErrno(errno);
    }

    if (!createIfMissing) return error::kFileNotFound;
    bool nameTaken = false;
    uint32_t error = createAndPublish(path, createSize, initialize, held, nameTaken);
    if (error || !nameTaken) return error;
  }
  return error::kBusy;
}

void releaseObject(int fd, const std::string& path) noexcept {
  if (fd < 0) return;
  // Turning the shared lock into an exclusive one succeeds only when no
  // other holder is left. Should the conversion fail, the shared lock may be
  // gone too, which does not matter as the file is closed next.
  if (lockFile(fd, LOCK_EX | LOCK_NB) == 0 && stillLinkedAt(fd, path)) ::unlink(path.c_str());
  ::close(fd);
}

uint32_t countOtherHolds(int fd, size_t* holds) noexcept {
  *holds = 0;
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) return error::kInvalidHandle;
  // The kernel names the file as MAJOR:MINOR:INODE, the device numbers in
  // hex. Lines with "->" are requests still waiting: not holds.
  FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return fromErrno(errno);
  size_t count = 0;
  char line[256];
  while (std::fgets(line, sizeof line, locks)) {
    char kind[16], device[64];
    unsigned long pid = 0;
    if (std::strstr(line, "->")) continue;
    if (std::sscanf(line, "%*[^:]: %15s %*s %*s %lu %63s", kind, &pid, device) != 3) continue;
    if (std::strcmp(kind, "FLOCK") != 0) continue;
    unsigned int major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(device, "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (inode == status.st_ino && major == ::major(status.st_dev) && minor == ::minor(status.st_dev)) ++count;
  }
  std::fclose(locks);
  // Our own hold is one of them; without it `fd` holds nothing.
  if (count == 0) return error::kInvalidHandle;
  *holds = count - 1;
  return error::kSuccess;
}

bool removeIfUnheld(const std::string& path) noexcept {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat status {};
  // Someone else's file under one of our names is not ours to remove.
  bool removed = false;
  if (::fstat(fd, &status) == 0 && madeByUs(status) && lockFile(fd, LOCK_EX | LOCK_NB) == 0 &&
      stillLinkedAt(fd, path))
    removed = ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace kvx::platform::detail
