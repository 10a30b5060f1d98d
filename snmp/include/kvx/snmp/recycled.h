// Recycled: memory for the small objects the library makes and drops by
// the dozen (values, OIDs, bindings, list nodes, messages).
//
// A class that derives from it gets class-specific operator new and delete
// that keep freed blocks on a short per-thread free list, sorted by size in
// steps of 16 bytes up to 256, and hand them out again before asking the C++
// heap. Each list holds at most 128 blocks, and a thread's lists are given
// back when the thread ends. A block may be freed on another thread than
// the one that made it. Builds with the address sanitizer skip the lists,
// so that every use after free is still caught.
#pragma once

#include <cstddef>
#include <new>

#include "kvx/platform/export.h"

namespace kvx::snmp {

struct KVX_EXPORT Recycled {
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;
  static void operator delete(void* block, const std::nothrow_t&) noexcept;
};

}  // namespace kvx::snmp
