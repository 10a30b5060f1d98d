#include "library_key.h"

#include <mutex>

namespace kvx::snmp {

namespace {
// Read by every scrambling target and replaced rarely: a lock keeps a reader
// from seeing a half-written key, and readers take a copy.
std::mutex keyMutex;
kvx_buffer& storedKey() {
  static kvx_buffer key(0);
  return key;
}
}  // namespace

kvx_buffer libraryKey() {
  std::lock_guard lock(keyMutex);
  return storedKey();
}

void setLibraryKey(const unsigned char* bytes, int length) {
  std::lock_guard lock(keyMutex);
  storedKey().reset();
  storedKey().write(bytes, 0, length);
}

}  // namespace kvx::snmp
