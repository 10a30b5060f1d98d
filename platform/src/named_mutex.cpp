// Named mutexes are a 64-bit lock word and a recursion count, in a small
// named object.
//
// The lock word holds the owner's identity (process id, thread id and
// start tag; see thread_identity.h) and, in bit 0, a flag saying that
// threads may be asleep on it. Taking a free mutex is one compare-and-swap
// of 0 to our identity; taking it again is a look at the word and a count
// only its owner touches; the last release swaps the word back to 0 and
// makes a wake-up call only when the flag was set. That keeps the
// uncontended path as short as a plain mutex's.
//
// Why not glibc's robust pthread mutexes: they would tell a waiter that the
// owner died through the kernel's robust-futex list, but keeping every held
// mutex on that list costs each take and release several times the lock
// itself. Here the owner's identity sits in the lock word instead, and a
// waiter asks whether that thread still runs: once before it first
// sleeps, and again after every slice of its sleep (kSliceMs), so a dead
// owner is noticed within one slice even by a waiter with no time limit.
// The identity is in the same word the compare-and-swap sets, so it never
// lags behind the ownership, and a takeover swaps exactly the dead owner's
// word: if that owner released in the meantime, the swap fails. A thread id
// taken over by a new thread after the owner ended is told apart by the
// start tag; the one miss is a new thread of the same process that got the
// same id and started in the same clock tick as a multiple of the tag's
// period later (thread_identity.cpp), which would pass for the owner.
//
// What this cannot see, unlike the robust list: an owner thread that calls
// exec keeps its ids and start time, so the mutex stays owned by that
// process until it ends, and the new program's thread, having the same
// identity, takes it as if recursively (never freeing it). Holding a lock
// across exec is a bug of its own; the lock then behaves as if the program
// had simply not released it.
//
// Sleeping uses a futex on the 32-bit half of the word that holds the flag.
// A waiter sets the flag with a compare-and-swap that saw the current
// owner, then sleeps only while that half is unchanged, so a release that
// comes in between is never missed. A woken waiter takes the mutex with the
// flag set, since others may still sleep, and one that gives up after being
// woken passes the wake-up on. A waiter killed after being woken cannot
// pass it on; the others then wake at the end of their slice.
#include "kvx/platform/named_mutex.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "deadline.h"
#include "futex.h"
#include "kvx/platform/platform_error.h"
#include "thread_identity.h"
#include "thread_liveness.h"

namespace kvx::platform {

using detail::Deadline;
using detail::FutexScope;
using detail::Scrutiny;
using detail::ThreadIdentity;

// The content of a named mutex's file.
struct detail::MutexState {
  uint32_t magic;  // written last, once the mutex is usable
  uint32_t version;
  uint64_t word;   // owner's packed identity | kWaiters; 0 when free
  uint32_t count;  // times the owner took it; only the owner touches it
  uint32_t reserved;
};

namespace {

static_assert(offsetof(detail::MutexState, word) % 8 == 0 && sizeof(detail::MutexState) == 24);
static_assert(offsetof(detail::MutexState, magic) == 0 && offsetof(detail::MutexState, version) == 4,
              "the stamp leads the state");
static_assert(std::atomic_ref<uint64_t>::is_always_lock_free, "the lock word must be lock-free");

constexpr uint32_t kMutexMagic = 0x4B58564D;  // "MVXK"
// 1 held a glibc pthread mutex.
constexpr uint32_t kMutexVersion = 2;

constexpr uint64_t kWaiters = 1;
constexpr uint32_t kSliceMs = 50;

void initialize(void* view) {
  auto* state = static_cast<detail::MutexState*>(view);
  state->version = kMutexVersion;
  state->magic = kMutexMagic;
}

std::atomic_ref<uint64_t> lockWord(detail::MutexState& state) { return std::atomic_ref<uint64_t>(state.word); }
std::atomic_ref<uint32_t> count(detail::MutexState& state) { return std::atomic_ref<uint32_t>(state.count); }

// The half of the lock word that holds kWaiters, for the futex calls.
uint32_t* futexHalf(detail::MutexState& state) {
  return reinterpret_cast<uint32_t*>(&state.word) + (std::endian::native == std::endian::little ? 0 : 1);
}
uint32_t futexHalfOf(uint64_t word) { return static_cast<uint32_t>(word); }

WaitStatus acquired(detail::MutexState& state, WaitResult result) {
  count(state).store(1, std::memory_order_relaxed);
  return WaitStatus{result};
}

WaitStatus failed(uint32_t error) { return WaitStatus{WaitResult::Failed, 0, error}; }

// The wait of a thread that found the mutex held by someone else. Kept
// out of line so that the uncontended path stays short.
[[gnu::noinline]] WaitStatus waitForOwner(detail::MutexState& state, uint64_t self, uint32_t timeoutMs) {
  auto word = lockWord(state);
  const Deadline deadline = Deadline::after(timeoutMs);
  uint64_t takeWith = 0;     // kWaiters once we have slept
  uint64_t seenRunning = 0;  // the owner the last look found running
  Scrutiny nextLook = Scrutiny::Quick;
  int slept = -1;  // the last sleep's result; -1 before any

  for (;;) {
    uint64_t current = word.load(std::memory_order_acquire);
    uint64_t owner = current & ~kWaiters;
    if (owner == 0) {
      if (word.compare_exchange_weak(current, self | takeWith, std::memory_order_acquire, std::memory_order_relaxed))
        return acquired(state, WaitResult::Signaled);
      continue;
    }

    if (owner != seenRunning || nextLook == Scrutiny::Thorough) {
      if (detail::threadHasEnded(ThreadIdentity::unpack(owner), nextLook)) {
        // Only this exact word: the owner that ended, with whatever waiters
        // flag others set meanwhile.
        while ((current & ~kWaiters) == owner) {
          if (word.compare_exchange_weak(current, self | (current & kWaiters), std::memory_order_acquire,
                                         std::memory_order_relaxed))
            return acquired(state, WaitResult::Abandoned);
        }
        continue;
      }
      seenRunning = owner;
      nextLook = Scrutiny::Quick;
    }

    if (timeoutMs == 0 || deadline.passed()) {
      if (slept == 0) detail::futexWakeOne(futexHalf(state), FutexScope::Shared);
      return WaitStatus{WaitResult::Timeout};
    }
    if ((current & kWaiters) == 0) {
      if (!word.compare_exchange_weak(current, current | kWaiters, std::memory_order_relaxed,
                                      std::memory_order_relaxed))
        continue;
      current |= kWaiters;
    }
    const Deadline sliceEnd = deadline.cappedAt(kSliceMs);
    slept = detail::futexWait(futexHalf(state), futexHalfOf(current), sliceEnd.time(), FutexScope::Shared);
    takeWith = kWaiters;
    if (slept == ETIMEDOUT) nextLook = Scrutiny::Thorough;
  }
}

}  // namespace

NamedMutex::NamedMutex(SharedSection section) : section_(std::move(section)) {
  state_ = static_cast<State*>(section_.data());
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : section_(std::move(other.section_)), state_(std::exchange(other.state_, nullptr)) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    close();
    section_ = std::move(other.section_);
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

OpenResult<NamedMutex> NamedMutex::open(std::u16string_view name, bool createIfMissing) {
  auto [section, existed, error] = SharedSection::openStampedObject(
      ObjectKind::Mutex, name, sizeof(State), createIfMissing, kMutexMagic, kMutexVersion,
      [](void* view, size_t) { initialize(view); });
  OpenResult<NamedMutex> result;
  result.error = error;
  if (error) return result;
  result.object = NamedMutex(std::move(section));
  result.existed = existed;
  return result;
}

OpenResult<NamedMutex> NamedMutex::createOrOpen(std::u16string_view name) { return open(name, true); }

OpenResult<NamedMutex> NamedMutex::openExisting(std::u16string_view name) { return open(name, false); }

WaitStatus NamedMutex::wait(uint32_t timeoutMs) {
  State* state = state_;
  if (!state) return failed(error::kInvalidHandle);
  const uint64_t self = detail::currentThreadPacked();
  // Straight to the swap, as a free mutex is the common case; a failed
  // swap hands back the word for the other cases.
  uint64_t current = 0;
  if (lockWord(*state).compare_exchange_strong(current, self, std::memory_order_acquire, std::memory_order_relaxed)) {
    count(*state).store(1, std::memory_order_relaxed);
    return WaitStatus{WaitResult::Signaled};
  }
  if ((current & ~kWaiters) == self) {
    auto taken = count(*state);
    uint32_t times = taken.load(std::memory_order_relaxed);
    if (times == UINT32_MAX) return failed(fromErrno(EAGAIN));  // as deep as it goes
    taken.store(times + 1, std::memory_order_relaxed);
    return WaitStatus{WaitResult::Signaled};
  }
  return waitForOwner(*state, self, timeoutMs);
}

uint32_t NamedMutex::release() {
  State* state = state_;
  if (!state) return error::kInvalidHandle;
  const uint64_t self = detail::currentThreadPacked();
  auto word = lockWord(*state);
  if ((word.load(std::memory_order_relaxed) & ~kWaiters) != self) return error::kNotOwner;
  auto taken = count(*state);
  uint32_t left = taken.load(std::memory_order_relaxed) - 1;
  taken.store(left, std::memory_order_relaxed);
  if (left != 0) return error::kSuccess;
  if (word.exchange(0, std::memory_order_release) & kWaiters)
    detail::futexWakeOne(futexHalf(*state), FutexScope::Shared);
  return error::kSuccess;
}

// Nothing outside the object refers to it, so even an owner may unmap its
// view: the mutex stays owned until that thread releases it through another
// handle or ends.
void NamedMutex::close() noexcept {
  section_.close();
  state_ = nullptr;
}

}  // namespace kvx::platform
