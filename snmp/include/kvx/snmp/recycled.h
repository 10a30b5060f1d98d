// Recycled: memory for the small objects the library makes and drops by
// the dozen (values, OIDs, bindings, list nodes, messages).
//
// A class that derives from it gets class-specific operator new and delete
// that keep freed blocks on a short per-thread free list, sorted by size in
// steps of 16 bytes up to 256, and hand them out again before asking the C++
// heap. Each list holds at most 128 blocks, and a thread's lists are given
// back when the thread ends. A block may be freed on another thread than
// the one that made it. Every block is an ordinary heap block of its class's
// full size, so an object from a list is deleted like any other. Builds with
// the address sanitizer skip the lists, so that every use after free is
// still caught.
//
// Taking a block from the list and putting one back are inline: a decoded
// message makes and drops four objects per binding, and a call into the
// library for each cost more than the list work itself. Everything else
// (the heap, the first use on a thread, a full list, a thread that has
// ended) goes through the out-of-line slow paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "kvx/platform/export.h"

namespace kvx::snmp {

namespace recycling {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kEnabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kEnabled = false;
#else
inline constexpr bool kEnabled = true;
#endif
#else
inline constexpr bool kEnabled = true;
#endif

inline constexpr std::size_t kStep = 16;
inline constexpr std::size_t kClasses = 16;  // up to 256 bytes
inline constexpr uint16_t kMaxBlocks = 128;

constexpr std::size_t classOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kStep; }
constexpr std::size_t classSize(std::size_t sizeClass) { return (sizeClass + 1) * kStep; }

struct Block {
  Block* next;
};

// One thread's lists. room[c] is how many more blocks list c takes; it is 0
// until the thread's first free arms the lists and again after the thread
// has ended, so the inline free needs no other check. Plain data that is
// zero at thread start: reaching it costs one TLS access and no
// initialisation check.
struct ThreadLists {
  Block* heads[kClasses];
  uint16_t room[kClasses];
  uint8_t state;  // see recycled.cpp
};

extern KVX_EXPORT constinit thread_local ThreadLists threadLists;

// The slow paths: the heap, arming the lists, a full list, an ended thread.
KVX_EXPORT void* allocateSlow(std::size_t size);
KVX_EXPORT void* allocateSlow(std::size_t size, const std::nothrow_t&) noexcept;
KVX_EXPORT void releaseSlow(void* block, std::size_t size) noexcept;

inline void* takeBlock(std::size_t size) noexcept {
  std::size_t sizeClass = classOf(size);
  if (sizeClass >= kClasses) return nullptr;
  ThreadLists& own = threadLists;
  Block* block = own.heads[sizeClass];
  if (block) {
    own.heads[sizeClass] = block->next;
    ++own.room[sizeClass];
  }
  return block;
}

inline bool giveBlock(void* block, std::size_t size) noexcept {
  std::size_t sizeClass = classOf(size);
  if (sizeClass >= kClasses) return false;
  ThreadLists& own = threadLists;
  if (own.room[sizeClass] == 0) return false;
  auto* freed = static_cast<Block*>(block);
  freed->next = own.heads[sizeClass];
  own.heads[sizeClass] = freed;
  --own.room[sizeClass];
  return true;
}

}  // namespace recycling

struct KVX_EXPORT Recycled {
  static void* operator new(std::size_t size) {
    if constexpr (recycling::kEnabled) {
      if (void* block = recycling::takeBlock(size)) return block;
    }
    return recycling::allocateSlow(size);
  }

  static void* operator new(std::size_t size, const std::nothrow_t& nothrow) noexcept {
    if constexpr (recycling::kEnabled) {
      if (void* block = recycling::takeBlock(size)) return block;
    }
    return recycling::allocateSlow(size, nothrow);
  }

  static void operator delete(void* block, std::size_t size) noexcept {
    if (!block) return;
    if constexpr (recycling::kEnabled) {
      if (recycling::giveBlock(block, size)) return;
    }
    recycling::releaseSlow(block, size);
  }

  // Only reached when a constructor behind a nothrow new throws; the block
  // is then a plain heap block of its class size.
  static void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }
};

}  // namespace kvx::snmp
