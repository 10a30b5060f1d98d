/*
 * Wraps the futex system calls, turning their results into plain errno values. Waits take an
 * absolute CLOCK_MONOTONIC deadline, so a caller that loops passes the same one again. Waiting on
 * several words falls back to short naps once the kernel has answered that it lacks the call.
 */
#include "futex.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace kvx::platform::detail {

namespace {

// Waiter and waker of a word must use the same scope: the kernel keys private and shared futexes
// differently, so a mismatched wake finds nobody.
int privateFlag(FutexScope scope) { return scope == FutexScope::Private ? FUTEX_PRIVATE_FLAG : 0; }

std::atomic<bool> waitvMissing{false};

void napUntilAtMost(const timespec* deadline) {
  timespec nap{0, 1000000L};
  if (deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // With 0.4 ms left, the nap shrinks from 1000000 ns to 400000 ns.
    long long left = (deadline->tv_sec - now.tv_sec) * 1000000000LL + (deadline->tv_nsec - now.tv_nsec);
    if (left <= 0) return;
    if (left < nap.tv_nsec) nap.tv_nsec = static_cast<long>(left);
  }
  nanosleep(&nap, nullptr);
}

}  // namespace

int futexWait(uint32_t* word, uint32_t expected, const timespec* deadline, FutexScope scope) {
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time, unlike
  // FUTEX_WAIT's relative one.
  long rc = ::syscall(SYS_futex, word, FUTEX_WAIT_BITSET | privateFlag(scope), expected, deadline, nullptr,
                      FUTEX_BITSET_MATCH_ANY);
  return rc == 0 ? 0 : errno;
}

void futexWakeAll(uint32_t* word, FutexScope scope) {
  ::syscall(SYS_futex, word, FUTEX_WAKE | privateFlag(scope), INT_MAX, nullptr, nullptr, 0);
}

int futexWaitAny(std::span<const FutexWatch> watches, const timespec* deadline) {
  if (!waitvMissing.load(std::memory_order_relaxed)) {
    std::vector<futex_waitv> waiters(watches.size());
    for (size_t i = 0; i < watches.size(); ++i) {
      waiters[i].val = watches[i].expected;
      waiters[i].uaddr = reinterpret_cast<uintptr_t>(watches[i].word);
      waiters[i].flags = FUTEX_32 | (watches[i].scope == FutexScope::Private ? FUTEX_PRIVATE_FLAG : 0);
      waiters[i].__reserved = 0;
    }
    long rc = ::syscall(SYS_futex_waitv, waiters.data(), static_cast<unsigned>(waiters.size()), 0, deadline,
                        CLOCK_MONOTONIC);
    if (rc >= 0) return 0;
    if (errno != ENOSYS) return errno;
    // Relaxed order is enough, since a thread that misses the flag only makes one more failing
    // call.
    waitvMissing.store(true, std::memory_order_relaxed);
  }
  napUntilAtMost(deadline);
  return 0;
}

}  // namespace kvx::platform::detail
