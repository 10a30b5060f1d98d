#include "thread_identity.h"

#include <cstdlib>
#include <pthread.h>
#include <unistd.h>
#include <unordered_set>

#include "proc_thread_stat.h"

namespace kvx::platform::detail {

constinit thread_local uint64_t tCurrentThreadPacked = 0;

namespace {

constexpr unsigned kIdBits = 22;
constexpr unsigned kTagBits = 19;
constexpr uint64_t kIdMask = (uint64_t{1} << kIdBits) - 1;
constexpr uint64_t kTagMask = (uint64_t{1} << kTagBits) - 1;
constexpr unsigned kTidShift = 1;
constexpr unsigned kPidShift = kTidShift + kIdBits;
constexpr unsigned kTagShift = kPidShift + kIdBits;
static_assert(kTagShift + kTagBits == 64);

// The running threads of this process that have an identity. Never
// destroyed: threads may still end while the process runs its exit code.
pthread_mutex_t listLock = PTHREAD_MUTEX_INITIALIZER;
std::unordered_set<uint64_t>& listedThreads() {
  static auto* threads = new std::unordered_set<uint64_t>;
  return *threads;
}

// Takes the thread off the list when it ends. A thread_local destructor
// that runs after this one and takes a lock gets a fresh listing, which
// then stays until the process ends; only the in-process view of that
// thread's ending is lost, the kernel's is not.
struct Listing {
  uint64_t packed = 0;
  ~Listing() {
    if (packed != 0) {
      pthread_mutex_lock(&listLock);
      listedThreads().erase(packed);
      pthread_mutex_unlock(&listLock);
    }
    tCurrentThreadPacked = 0;
  }
};
thread_local Listing tListing;

// The list lock is held across fork so that the child gets it in a sane
// state; the child's only thread is a new thread with new ids, and none of
// the parent's threads runs in it.
void beforeFork() { pthread_mutex_lock(&listLock); }
void afterForkInParent() { pthread_mutex_unlock(&listLock); }
void afterForkInChild() {
  listedThreads().clear();
  pthread_mutex_unlock(&listLock);
  tListing.packed = 0;
  tCurrentThreadPacked = 0;
}

}  // namespace

uint64_t ThreadIdentity::packed() const {
  return (static_cast<uint64_t>(tid) & kIdMask) << kTidShift | (static_cast<uint64_t>(pid) & kIdMask) << kPidShift |
         (static_cast<uint64_t>(startTag) & kTagMask) << kTagShift;
}

ThreadIdentity ThreadIdentity::unpack(uint64_t packed) {
  ThreadIdentity identity;
  identity.tid = static_cast<pid_t>((packed >> kTidShift) & kIdMask);
  identity.pid = static_cast<pid_t>((packed >> kPidShift) & kIdMask);
  identity.startTag = static_cast<uint32_t>((packed >> kTagShift) & kTagMask);
  return identity;
}

// A thread that reuses an ended thread's id can only have the same tag if
// it started a multiple of kTagMask ticks (at 100 per second, about 87
// minutes) later, give or take one tick.
uint32_t startTag(uint64_t startTicks) { return static_cast<uint32_t>(startTicks % kTagMask) + 1; }

uint64_t registerCurrentThread() {
  static const int forkHandlers = pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);
  (void)forkHandlers;

  ThreadIdentity self;
  self.pid = ::getpid();
  self.tid = ::gettid();
  // Linux never hands out ids above 2^22 (PID_MAX_LIMIT); a packed id that
  // lost bits could name another thread, so refuse to go on.
  if (static_cast<uint64_t>(self.pid) > kIdMask || static_cast<uint64_t>(self.tid) > kIdMask) std::abort();
  ProcThreadStat stat;
  if (readProcThreadStat(self.pid, self.tid, stat) == ProcLookup::Found) self.startTag = startTag(stat.startTicks);

  uint64_t packed = self.packed();
  pthread_mutex_lock(&listLock);
  listedThreads().insert(packed);
  pthread_mutex_unlock(&listLock);
  tListing.packed = packed;
  tCurrentThreadPacked = packed;
  return packed;
}

bool isListedThreadOfThisProcess(const ThreadIdentity& thread) {
  uint64_t packed = thread.packed();
  pthread_mutex_lock(&listLock);
  bool listed = listedThreads().count(packed) != 0;
  pthread_mutex_unlock(&listLock);
  return listed;
}

}  // namespace kvx::platform::detail
