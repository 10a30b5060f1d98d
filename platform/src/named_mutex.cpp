// Named mutexes are glibc's robust, recursive, process-shared pthread
// mutexes, one in each small named object.
//
// Why pthread rather than a bare futex: seeing that an owner died needs the
// kernel's robust-futex list, which is per thread and already belongs to
// glibc, so its robust mutexes are the way onto it. When an owner thread or
// process ends holding the mutex, the kernel marks it, the next locker gets
// EOWNERDEAD, and we make the mutex consistent at once: that caller owns it
// (Abandoned) and it works normally afterwards. Waits with a timeout use
// CLOCK_MONOTONIC, so changing the wall clock does not stretch them.
#include "kvx/platform/named_mutex.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

#include "deadline.h"
#include "kvx/platform/platform_error.h"

namespace kvx::platform {

// The content of a named mutex's file.
struct detail::MutexState {
  uint32_t magic;  // written last, once the mutex is usable
  uint32_t version;
  pthread_mutex_t mutex;
};

namespace {

constexpr uint32_t kMutexMagic = 0x4B58564D;  // "MVXK"
constexpr uint32_t kMutexVersion = 1;

void initialize(void* view) {
  auto* state = static_cast<detail::MutexState*>(view);
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  int rc = pthread_mutex_init(&state->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  state->version = kMutexVersion;
  // Without the mark, openers refuse the object rather than use a broken mutex.
  if (rc == 0) state->magic = kMutexMagic;
}

// The owner's thread id, from the robust futex word (its layout is the
// kernel's robust-futex protocol): 0 when free or when the owner died.
pid_t ownerOf(detail::MutexState& state) {
  int word = std::atomic_ref<int>(state.mutex.__data.__lock).load(std::memory_order_relaxed);
  return static_cast<pid_t>(static_cast<uint32_t>(word) & FUTEX_TID_MASK);
}

bool isThreadOfThisProcess(pid_t thread) {
  return thread == static_cast<pid_t>(::syscall(SYS_gettid)) ||
         ::syscall(SYS_tgkill, ::getpid(), thread, 0) == 0;
}

WaitStatus failed(uint32_t error) { return WaitStatus{WaitResult::Failed, 0, error}; }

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
  auto [section, existed, error] = SharedSection::openObject(ObjectKind::Mutex, name, sizeof(State),
                                                             createIfMissing, [](void* view, size_t) { initialize(view); });
  OpenResult<NamedMutex> result;
  result.error = error;
  if (error) return result;
  const auto* state = static_cast<const State*>(section.data());
  if (section.size() < sizeof(State) || state->magic != kMutexMagic || state->version != kMutexVersion) {
    result.error = error::kInvalidHandle;  // not a mutex of ours
    return result;
  }
  result.object = NamedMutex(std::move(section));
  result.existed = existed;
  return result;
}

OpenResult<NamedMutex> NamedMutex::createOrOpen(std::u16string_view name) { return open(name, true); }

OpenResult<NamedMutex> NamedMutex::openExisting(std::u16string_view name) { return open(name, false); }

WaitStatus NamedMutex::wait(uint32_t timeoutMs) {
  if (!state_) return failed(error::kInvalidHandle);
  int rc;
  if (timeoutMs == kInfinite) {
    rc = pthread_mutex_lock(&state_->mutex);
  } else if (timeoutMs == 0) {
    rc = pthread_mutex_trylock(&state_->mutex);
  } else {
    const detail::Deadline deadline = detail::Deadline::after(timeoutMs);
    rc = pthread_mutex_clocklock(&state_->mutex, CLOCK_MONOTONIC, deadline.time());
  }
  switch (rc) {
    case 0: return WaitStatus{WaitResult::Signaled};
    case EOWNERDEAD:
      pthread_mutex_consistent(&state_->mutex);
      return WaitStatus{WaitResult::Abandoned};
    case EBUSY:
    case ETIMEDOUT: return WaitStatus{WaitResult::Timeout};
    default: return failed(fromErrno(rc));
  }
}

uint32_t NamedMutex::release() {
  if (!state_) return error::kInvalidHandle;
  int rc = pthread_mutex_unlock(&state_->mutex);
  if (rc == 0) return error::kSuccess;
  return rc == EPERM ? error::kNotOwner : fromErrno(rc);
}

void NamedMutex::close() noexcept {
  // glibc links a held robust mutex into its owner thread's robust list,
  // through the view it was locked by, and the kernel walks that list when
  // the thread ends. Unmapping the view under a living owner of this
  // process would leave the list pointing at unmapped (or reused) memory,
  // so the view then stays mapped for the rest of the process; the owner
  // can still release it, or abandon it by ending.
  pid_t owner = state_ ? ownerOf(*state_) : 0;
  if (owner != 0 && isThreadOfThisProcess(owner))
    section_.closeKeepingView();
  else
    section_.close();
  state_ = nullptr;
}

}  // namespace kvx::platform
