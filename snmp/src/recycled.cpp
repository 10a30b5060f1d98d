// The slow paths of the per-thread free lists; the inline fast paths are in
// the header.
#include "kvx/snmp/recycled.h"

namespace kvx::snmp::recycling {

namespace {

enum : uint8_t { kUnarmed = 0, kLive = 1, kGone = 2 };

// Gives the thread's blocks back when the thread ends; frees that come
// later on the thread go straight to the heap.
struct Reaper {
  ~Reaper() {
    ThreadLists& own = threadLists;
    for (std::size_t sizeClass = 0; sizeClass < kClasses; ++sizeClass) {
      own.room[sizeClass] = 0;
      Block* head = own.heads[sizeClass];
      own.heads[sizeClass] = nullptr;
      while (head) {
        Block* next = head->next;
        ::operator delete(head);
        head = next;
      }
    }
    own.state = kGone;
  }
};

// The first free on a thread registers the reaper and opens the lists.
void arm(ThreadLists& own) {
  static thread_local Reaper reaper;
  (void)&reaper;
  for (uint16_t& room : own.room) room = kMaxBlocks;
  own.state = kLive;
}

}  // namespace

constinit thread_local ThreadLists threadLists{};

// Every block below the largest class is allocated at its class's full size,
// so that a recycled block fits any object of its class.
void* allocateSlow(std::size_t size) {
  std::size_t sizeClass = classOf(size);
  if (!kEnabled || sizeClass >= kClasses) return ::operator new(size);
  return ::operator new(classSize(sizeClass));
}

void* allocateSlow(std::size_t size, const std::nothrow_t& nothrow) noexcept {
  std::size_t sizeClass = classOf(size);
  if (!kEnabled || sizeClass >= kClasses) return ::operator new(size, nothrow);
  return ::operator new(classSize(sizeClass), nothrow);
}

void releaseSlow(void* block, std::size_t size) noexcept {
  if (kEnabled) {
    ThreadLists& own = threadLists;
    if (own.state == kUnarmed) {
      arm(own);
      if (giveBlock(block, size)) return;
    }
  }
  ::operator delete(block);
}

}  // namespace kvx::snmp::recycling
