// The lifetime of a named kernel object, kept as a file in /dev/shm.
//
// Every holder of an object keeps the file open with a shared flock on it.
// A holder that closes then tries for an exclusive lock without waiting:
// when it gets one nobody else holds the object, and it removes the file.
// A holder that dies loses its lock with its process, so a file that
// nobody holds is left over from crashed holders: it is stale, and the next
// opener removes it and (when asked to create) makes a fresh one.
//
// A new object is built in an unnamed file (O_TMPFILE), initialised, locked
// shared and only then linked under its name; linking fails when the name
// is taken, which makes create-exclusive atomic and means no opener ever
// sees a half-built object. An opener that finds the file takes its shared
// lock and then checks that the file it holds is still the one linked at
// the name: a closer may have removed it between the open and the lock, in
// which case the opener starts over. Only a holder of the exclusive lock
// ever removes a name, so once an opener holds its shared lock on the
// linked file, that file stays linked for as long as it holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kvx::platform::detail {

struct HeldObject {
  int fd = -1;             // open with a shared flock: the hold
  void* view = nullptr;    // the whole file, mapped read/write and shared
  size_t size = 0;
  bool existed = false;    // opened a live object rather than creating one
};

// Runs on a new object's view before the object gets its name.
using Initializer = std::function<void(void* view, size_t size)>;

// Opens the live object at `path` or, when `createIfMissing`, creates it
// with `createSize` bytes (zero-filled, then `initialize`d). Returns 0 and
// fills `held`, or the platform error number (2 when there is nothing to
// open).
uint32_t holdObject(const std::string& path, size_t createSize, bool createIfMissing,
                    const Initializer& initialize, HeldObject& held);

// Gives up the hold `fd` (the view is the caller's business); the last
// holder removes the object's file.
void releaseObject(int fd, const std::string& path) noexcept;

// How many holds other than `fd`'s (which must hold the object) the
// object's file has: the shared flocks the kernel lists in /proc/locks for
// its inode, less this one. 0 and *holds, or the platform error number.
uint32_t countOtherHolds(int fd, size_t* holds) noexcept;

// Removes the object's file when nobody holds it (left over from crashed
// holders); true when it removed it.
bool removeIfUnheld(const std::string& path) noexcept;

}  // namespace kvx::platform::detail
