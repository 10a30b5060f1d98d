#include "kvx/platform/thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

#include "deadline.h"
#include "kvx/platform/platform_error.h"

namespace kvx::platform {

// Shared by the handle and the running thread, so either may go first.
struct detail::ThreadControl {
  std::function<void()> body;
  std::atomic<uint32_t> id{0};
  std::atomic<int> priority{kThreadPriorityNormal};
};

namespace {

// Nice values for priorities 0..7, added to the process's own nice value.
// The original's levels run from time-critical to idle with normal in the
// middle, which the spread of the nice range reflects.
constexpr int kNiceOffsets[8] = {-15, -10, -5, 0, 5, 10, 15, 19};

// The process's nice value when the runtime first set a priority: later
// changes, our own included, must not shift the scale.
int processNice() {
  static const int nice = [] {
    errno = 0;
    int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    return errno ? 0 : value;
  }();
  return nice;
}

bool applyPriority(uint32_t threadId, int priority) {
  if (priority < kThreadPriorityHighest || priority > kThreadPriorityLowest) return false;
  int nice = std::clamp(processNice() + kNiceOffsets[priority], -20, 19);
  // Linux keeps nice values per thread; PRIO_PROCESS with a thread id sets
  // just that thread.
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice) == 0;
}

void* runThread(void* argument) {
  auto* handed = static_cast<std::shared_ptr<detail::ThreadControl>*>(argument);
  std::shared_ptr<detail::ThreadControl> control = std::move(*handed);
  delete handed;

  uint32_t id = currentThreadId();
  // Always applied: a new thread inherits its creator's nice value, which
  // need not be the one asked for.
  applyPriority(id, control->priority.load());
  control->id.store(id);
  control->id.notify_all();

  std::function<void()> body = std::move(control->body);
  body();
  return nullptr;
}

}  // namespace

namespace {

// gettid() is a system call on every use, and hot paths (every logged event
// records its thread) ask often. A thread's id never changes, except that the
// child of a fork continues on the forking thread under a new id: the fork
// hook forgets the cached id there.
thread_local uint32_t cachedThreadId = 0;

void forgetThreadIdInChild() { cachedThreadId = 0; }

[[maybe_unused]] const int forkHookRegistered = pthread_atfork(nullptr, nullptr, forgetThreadIdInChild);

}  // namespace

uint32_t currentThreadId() {
  if (cachedThreadId == 0) cachedThreadId = static_cast<uint32_t>(::gettid());
  return cachedThreadId;
}

bool setCurrentThreadPriority(int priority) { return applyPriority(currentThreadId(), priority); }

Thread Thread::start(std::function<void()> body, int priority, uint32_t* error) {
  if (!body) {
    if (error) *error = error::kInvalidParameter;
    return Thread();
  }
  auto control = std::make_shared<detail::ThreadControl>();
  control->body = std::move(body);
  control->priority.store(std::clamp(priority, kThreadPriorityHighest, kThreadPriorityLowest));

  auto* handed = new std::shared_ptr<detail::ThreadControl>(control);
  pthread_t handle;
  if (int rc = pthread_create(&handle, nullptr, runThread, handed); rc != 0) {
    delete handed;
    if (error) *error = fromErrno(rc);
    return Thread();
  }
  // The id is published before the body runs, so id() and setPriority()
  // work as soon as start() returns.
  control->id.wait(0);
  if (error) *error = error::kSuccess;

  Thread thread;
  thread.handle_ = handle;
  thread.control_ = std::move(control);
  return thread;
}

Thread::Thread() noexcept = default;

Thread::Thread(Thread&& other) noexcept : handle_(other.handle_), control_(std::move(other.control_)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // A join without limit fails only when the system refuses it; the
    // thread is then left to end on its own rather than leaked.
    if (control_ && !join(kInfinite)) detach();
    handle_ = other.handle_;
    control_ = std::move(other.control_);
  }
  return *this;
}

Thread::~Thread() {
  if (!control_) return;
  // A thread that drops its own handle cannot wait for itself.
  if (pthread_equal(handle_, pthread_self()) || !join(kInfinite)) detach();
}

bool Thread::join(uint32_t timeoutMs) {
  if (!control_) return true;
  int rc;
  if (timeoutMs == kInfinite) {
    rc = pthread_join(handle_, nullptr);
  } else if (timeoutMs == 0) {
    rc = pthread_tryjoin_np(handle_, nullptr);
  } else {
    const detail::Deadline deadline = detail::Deadline::after(timeoutMs);
    rc = pthread_clockjoin_np(handle_, nullptr, CLOCK_MONOTONIC, deadline.time());
  }
  if (rc != 0) return false;
  control_.reset();
  return true;
}

void Thread::detach() {
  if (!control_) return;
  pthread_detach(handle_);
  control_.reset();
}

bool Thread::setPriority(int priority) {
  if (!control_ || priority < kThreadPriorityHighest || priority > kThreadPriorityLowest) return false;
  control_->priority.store(priority);
  return applyPriority(control_->id.load(), priority);
}

int Thread::priority() const { return control_ ? control_->priority.load() : kThreadPriorityNormal; }

uint32_t Thread::id() const { return control_ ? control_->id.load() : 0; }

}  // namespace kvx::platform
