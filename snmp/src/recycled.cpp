#include "kvx/snmp/recycled.h"

#include <cstdint>

namespace kvx::snmp {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
#else
constexpr bool kRecycle = true;
#endif

constexpr std::size_t kStep = 16;
constexpr std::size_t kClasses = 16;  // up to 256 bytes
constexpr uint16_t kMaxBlocks = 128;

// Every block of a size class is allocated at the class's full size, so a
// recycled block fits any object of its class.
constexpr std::size_t classOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kStep; }
constexpr std::size_t classSize(std::size_t sizeClass) { return (sizeClass + 1) * kStep; }

struct Block {
  Block* next;
};

enum : uint8_t { kUnarmed = 0, kLive = 1, kGone = 2 };

// Plain data, zero at thread start, so that reaching it costs one TLS
// access and no initialisation check.
struct FreeLists {
  Block* heads[kClasses];
  uint16_t counts[kClasses];
  uint8_t state;
};

thread_local FreeLists lists;

// Gives the thread's blocks back when the thread ends; frees that come
// later on the thread go straight to the heap.
struct Reaper {
  ~Reaper() {
    for (Block*& head : lists.heads) {
      while (head) {
        Block* next = head->next;
        ::operator delete(head);
        head = next;
      }
    }
    lists.state = kGone;
  }
};

void arm(FreeLists& own) {
  static thread_local Reaper reaper;
  (void)&reaper;
  own.state = kLive;
}

}  // namespace

void* Recycled::operator new(std::size_t size) {
  std::size_t sizeClass = classOf(size);
  if (sizeClass >= kClasses) return ::operator new(size);
  if (kRecycle) {
    FreeLists& own = lists;
    if (own.state == kLive) {
      if (Block* block = own.heads[sizeClass]) {
        own.heads[sizeClass] = block->next;
        --own.counts[sizeClass];
        return block;
      }
    }
  }
  return ::operator new(classSize(sizeClass));
}

void* Recycled::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void Recycled::operator delete(void* block, std::size_t size) noexcept {
  if (!block) return;
  std::size_t sizeClass = classOf(size);
  if (kRecycle && sizeClass < kClasses) {
    FreeLists& own = lists;
    if (own.state == kUnarmed) arm(own);
    if (own.state == kLive && own.counts[sizeClass] < kMaxBlocks) {
      auto* freed = static_cast<Block*>(block);
      freed->next = own.heads[sizeClass];
      own.heads[sizeClass] = freed;
      ++own.counts[sizeClass];
      return;
    }
  }
  ::operator delete(block);
}

// Only reached when a constructor behind a nothrow new throws; the block is
// then a plain heap block of its class size.
void Recycled::operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

}  // namespace kvx::snmp
