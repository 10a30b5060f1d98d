// Who a thread is, for locks shared between processes.
//
// A thread's identity is its process id, its thread id and a tag taken from
// its start time. Thread ids are reused once their thread has ended, so the
// ids alone could make a new thread pass for an ended one; the start tag
// tells them apart (see startTag in the source). Identities are packed into
// bits 1..63 of a 64-bit word, never 0, leaving bit 0 to the lock that
// stores them: tids and pids fit in 22 bits each (the kernel's largest
// pid_max is 2^22), the tag in the remaining 19.
//
// Every thread of this process that has asked for its identity is listed
// until it ends (a thread_local destructor takes it off), so threads of this
// process are known to have ended at once, even while the kernel is still
// tearing them down. A forked child starts with an empty list and its
// thread asks for a new identity.
//
// Ids are those of the caller's pid namespace: processes sharing a lock must
// share one.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace kvx::platform::detail {

struct ThreadIdentity {
  pid_t pid = 0;
  pid_t tid = 0;
  uint32_t startTag = 0;  // 0: unknown (no /proc)

  uint64_t packed() const;
  static ThreadIdentity unpack(uint64_t packed);
};

// The calling thread's identity, packed; 0 until its first
// currentThreadPacked(). Initial-exec TLS: a lock's fast path reads it.
extern constinit thread_local uint64_t tCurrentThreadPacked __attribute__((tls_model("initial-exec")));

// Works out and lists the calling thread's identity.
uint64_t registerCurrentThread();

// The calling thread's packed identity.
inline uint64_t currentThreadPacked() {
  uint64_t packed = tCurrentThreadPacked;
  return packed != 0 ? packed : registerCurrentThread();
}

// Whether `thread`, a thread of this process, is listed as running.
bool isListedThreadOfThisProcess(const ThreadIdentity& thread);

// The tag of a thread that started `startTicks` clock ticks after boot
// (as /proc gives it): never 0.
uint32_t startTag(uint64_t startTicks);

}  // namespace kvx::platform::detail
