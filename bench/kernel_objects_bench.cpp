// Named mutexes and named events beside the plain primitives.
//
// Mutex: an uncontended take and release of a named mutex against a
// default pthread mutex in process memory, and against the closest peer for
// a cross-process lock that survives a crashed owner: a robust, recursive,
// process-shared pthread mutex in shared memory, used directly. Event: a set -> wait round trip
// between two processes (one event each way) against the same with two
// eventfds. Run the programme with the device instance of your choice
// (KVX_HOME); the objects are removed when it ends.
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kvx/platform/event.h"
#include "kvx/platform/named_mutex.h"

namespace {

using kvx::platform::Event;
using kvx::platform::EventReset;
using kvx::platform::kInfinite;
using kvx::platform::NamedMutex;
using kvx::platform::WaitResult;

void BM_NamedMutexTakeRelease(benchmark::State& state) {
  auto [mutex, existed, error] = NamedMutex::createOrOpen(u"BenchMutex");
  if (error) {
    state.SkipWithError("cannot create the named mutex");
    return;
  }
  for (auto _ : state) {
    if (mutex.wait(kInfinite) != WaitResult::Signaled) state.SkipWithError("wait failed");
    mutex.release();
  }
}
BENCHMARK(BM_NamedMutexTakeRelease);

void BM_PthreadMutexLockUnlock(benchmark::State& state) {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  for (auto _ : state) {
    pthread_mutex_lock(&mutex);
    benchmark::ClobberMemory();
    pthread_mutex_unlock(&mutex);
  }
  pthread_mutex_destroy(&mutex);
}
BENCHMARK(BM_PthreadMutexLockUnlock);

void BM_RobustSharedPthreadMutexLockUnlock(benchmark::State& state) {
  void* memory = mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  auto* mutex = static_cast<pthread_mutex_t*>(memory);
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutex_init(mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  for (auto _ : state) {
    pthread_mutex_lock(mutex);
    benchmark::ClobberMemory();
    pthread_mutex_unlock(mutex);
  }
  pthread_mutex_destroy(mutex);
  munmap(memory, sizeof(pthread_mutex_t));
}
BENCHMARK(BM_RobustSharedPthreadMutexLockUnlock);

// The echoing side of a ping-pong runs in a forked child until it is
// killed; `echo` waits for a ping and answers it.
template <class Echo>
pid_t spawnEcho(Echo echo) {
  pid_t pid = fork();
  if (pid == 0) {
    for (;;) echo();
  }
  return pid;
}

void stopEcho(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void BM_NamedEventPingPong(benchmark::State& state) {
  auto ping = Event::createOrOpen(u"BenchPing", EventReset::Auto, false);
  auto pong = Event::createOrOpen(u"BenchPong", EventReset::Auto, false);
  if (ping.error || pong.error) {
    state.SkipWithError("cannot create the named events");
    return;
  }
  pid_t echo = spawnEcho([] {
    // The echo holds its own handles, opened by name as another program would.
    static Event in = Event::openExisting(u"BenchPing").object;
    static Event out = Event::openExisting(u"BenchPong").object;
    in.wait(kInfinite);
    out.set();
  });
  for (auto _ : state) {
    ping.object.set();
    pong.object.wait(kInfinite);
  }
  stopEcho(echo);
}
BENCHMARK(BM_NamedEventPingPong)->UseRealTime();

void BM_EventfdPingPong(benchmark::State& state) {
  int ping = eventfd(0, EFD_CLOEXEC);
  int pong = eventfd(0, EFD_CLOEXEC);
  pid_t echo = spawnEcho([ping, pong] {
    uint64_t value;
    if (read(ping, &value, sizeof value) != sizeof value) _exit(1);
    value = 1;
    if (write(pong, &value, sizeof value) != sizeof value) _exit(1);
  });
  for (auto _ : state) {
    uint64_t value = 1;
    if (write(ping, &value, sizeof value) != sizeof value) state.SkipWithError("write failed");
    if (read(pong, &value, sizeof value) != sizeof value) state.SkipWithError("read failed");
  }
  stopEcho(echo);
  close(ping);
  close(pong);
}
BENCHMARK(BM_EventfdPingPong)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
