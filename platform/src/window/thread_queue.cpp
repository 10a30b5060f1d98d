/*
 * Makes a thread's queue when it is first needed, lets other threads find it by id, and takes it
 * down when the thread ends. The thread's own holder keeps the queue alive, while the registry has
 * only a weak reference. Changes to messages or timers are made under the queue's mutex and
 * followed by updateWakeLocked, which mirrors them in one descriptor that an outside loop can
 * poll. Results travel back through completeSent, which locks the sender's queue, so it must be
 * called with no queue mutex held.
 */
#include "thread_queue.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/thread.h"
#include "window_table.h"

namespace kvx::platform::detail {

namespace {

// Call it straight after the failing call, before anything else can change errno.
[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void watch(int epoll, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) != 0) throwErrno("epoll_ctl");
}

}  // namespace

ThreadQueue::ThreadQueue(uint32_t threadId) : threadId_(threadId) {
  try {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) throwErrno("epoll_create1");
    event_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (event_ < 0) throwErrno("eventfd");
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timer_ < 0) throwErrno("timerfd_create");
    watch(epoll_, event_);
    watch(epoll_, timer_);
  } catch (...) {
    // The destructor does not run when a constructor throws, so what was opened so far is closed
    // here. The errno value is already stored in the exception, so closing cannot disturb it.
    closeDescriptors();
    throw;
  }
}

ThreadQueue::~ThreadQueue() { closeDescriptors(); }

void ThreadQueue::closeDescriptors() {
  for (int* fd : {&timer_, &event_, &epoll_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void ThreadQueue::collectDueTimersLocked(Clock::time_point now) {
  for (Timer& timer : timers) {
    if (!timer.pending && timer.due <= now) timer.pending = true;
  }
}

std::optional<Clock::time_point> ThreadQueue::nextTimerDueLocked() const {
  std::optional<Clock::time_point> next;
  for (const Timer& timer : timers) {
    // Pending timers are left out: they already count as work, and including them would make a
    // reader whose filter rejects them wake again and again.
    if (!timer.pending && (!next || timer.due < *next)) next = timer.due;
  }
  return next;
}

bool ThreadQueue::hasWorkLocked() const {
  if (!sent.empty() || !posted.empty() || quitPending) return true;
  for (const Timer& timer : timers) {
    if (timer.pending) return true;
  }
  return false;
}

int ThreadQueue::watchedDescriptor() {
  std::lock_guard lock(mutex);
  // Must be set before the update, which does nothing until then. Work queued earlier is thus
  // signalled at once. The queue still owns the descriptor and closes it in its destructor.
  watched_ = true;
  updateWakeLocked();
  return epoll_;
}

void ThreadQueue::updateWakeLocked() {
  if (!watched_) return;
  bool work = hasWorkLocked();
  // Writing only when the state flips keeps the count at 0 or 1: ten messages posted to an empty
  // queue cause one write, and the read that empties the queue resets it.
  if (work != eventSignalled_) {
    uint64_t value = 1;
    // Neither call can block or fail on a valid non-blocking eventfd whose
    // count we keep at 0 or 1.
    ssize_t moved = work ? ::write(event_, &value, sizeof value) : ::read(event_, &value, sizeof value);
    (void)moved;
    eventSignalled_ = work;
  }
  std::optional<Clock::time_point> next = nextTimerDueLocked();
  if (next != armedDue_) {
    // Setting the timer also clears an expiry that nobody read.
    itimerspec spec{};
    if (next) {
      auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(next->time_since_epoch()).count();
      // An all-zero value would disarm; a due time at the clock's very
      // start is long past anyway.
      if (sinceEpoch <= 0) sinceEpoch = 1;
      // Splits an absolute time: 2,500,000,000 ns becomes 2 s and 500,000,000 ns. This relies on
      // steady_clock counting from the same start as CLOCK_MONOTONIC.
      spec.it_value.tv_sec = sinceEpoch / 1'000'000'000;
      spec.it_value.tv_nsec = sinceEpoch % 1'000'000'000;
    }
    ::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &spec, nullptr);
    armedDue_ = next;
  }
}

void completeSent(SentMessage& message, bool delivered, LRESULT result) {
  ThreadQueue& sender = *message.sender;
  {
    // All three fields change under one lock, so a sender that sees `done` also sees the matching
    // result. The caller's reference to the message keeps the sender's queue alive through the
    // notification below.
    std::lock_guard lock(sender.mutex);
    message.done = true;
    message.delivered = delivered;
    message.result = result;
  }
  sender.changed.notify_one();
}

namespace {

struct QueueRegistry {
  std::mutex mutex;
  std::unordered_map<uint32_t, std::weak_ptr<ThreadQueue>> byThread;
};

// Never destroyed: threads end after static destructors during exit.
QueueRegistry& registry() {
  static auto* instance = new QueueRegistry;
  return *instance;
}

// Trivially destructible, so it can still be read while the thread's other
// thread_local objects are being destroyed.
thread_local bool tQueueEnded = false;

// Ends the thread's queue with the thread.
void endQueue(const std::shared_ptr<ThreadQueue>& queue) {
  // Set before the windows go, so that createWindowEx refuses new ones requested by their last
  // messages.
  queue->ending = true;
  destroyWindowsOfEndingThread(*queue);

  std::deque<std::shared_ptr<SentMessage>> abandoned;
  {
    std::lock_guard lock(queue->mutex);
    queue->alive = false;
    // Moved out so that the senders are released after this lock is dropped; completing them here
    // would hold two queues' mutexes at once.
    abandoned.swap(queue->sent);
    queue->posted.clear();
    queue->timers.clear();
    queue->quitPending = false;
    queue->updateWakeLocked();
  }
  for (auto& message : abandoned) completeSent(*message, false, 0);

  QueueRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = r.byThread.find(queue->threadId());
  // Erases the entry only if it still refers to this queue, leaving alone one that a later thread
  // with the same id has put in its place.
  if (found != r.byThread.end() && found->second.lock() == queue) r.byThread.erase(found);
}

struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  // The windows' last messages run in here, and may still use the queue.
  ~QueueHolder() {
    // The flag follows endQueue because the windows' procedures may still call currentQueue while
    // it runs.
    if (queue) endQueue(queue);
    tQueueEnded = true;
  }
};

thread_local QueueHolder tQueue;

}  // namespace

std::shared_ptr<ThreadQueue> currentQueue(uint32_t* error) {
  // Tested before `tQueue` is touched, since that object may already be destroyed.
  if (tQueueEnded) {
    if (error) *error = error::kAccessDenied;
    return nullptr;
  }
  if (tQueue.queue) return tQueue.queue;
  std::shared_ptr<ThreadQueue> queue;
  try {
    queue = std::make_shared<ThreadQueue>(currentThreadId());
  } catch (const std::system_error& failure) {
    if (error) *error = fromErrno(failure.code().value());
    return nullptr;
  }
  {
    QueueRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    r.byThread[queue->threadId()] = queue;
  }
  tQueue.queue = queue;
  return queue;
}

ThreadQueue* existingCurrentQueue() { return tQueueEnded ? nullptr : tQueue.queue.get(); }

std::shared_ptr<ThreadQueue> queueOfThread(uint32_t threadId) {
  QueueRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = r.byThread.find(threadId);
  // Gives null if the queue is already gone. A queue returned here may still end at any moment, so
  // callers check `alive` under its mutex.
  return found == r.byThread.end() ? nullptr : found->second.lock();
}

}  // namespace kvx::platform::detail
