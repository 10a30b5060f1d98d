// A thread's message queue, and the registry that finds it by thread id.
//
// Everything marked "guarded" is read and written under `mutex` only. No
// code holds two queues' mutexes at once: a sender locks the receiver's
// queue to hand a message over, the receiver later locks the sender's to
// hand the result back, each on its own.
//
// The wake-up descriptor is an epoll set of an eventfd and a timerfd. The
// eventfd is kept signalled exactly while the queue holds something to
// deliver (updateWakeLocked after every change); the timerfd fires when the
// earliest timer falls due, which an outside loop answers by reading the
// queue, which then finds the timer due. Threads that only ever wait in
// getMessage or sendMessage wait on the condition variable and never look
// at the descriptor, so it is kept in step only from the moment it is first
// handed out: that saves two system calls per message on such threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kvx/platform/message_queue.h"

namespace kvx::platform::detail {

class ThreadQueue;
using Clock = std::chrono::steady_clock;

// A message handed from one thread to another, waiting for its result.
struct SentMessage {
  HWND hwnd;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
  std::shared_ptr<ThreadQueue> sender;
  // Guarded by sender->mutex.
  bool done = false;
  bool delivered = false;  // false: the window or its thread went away first
  LRESULT result = 0;
};

struct Timer {
  HWND hwnd;  // nullptr: a thread timer
  uintptr_t id;
  std::chrono::milliseconds interval;
  Clock::time_point due;
  bool pending = false;  // due and not yet taken: a WM_TIMER is waiting
};

class ThreadQueue {
public:
  // Throws std::system_error when the descriptors cannot be made.
  explicit ThreadQueue(uint32_t threadId);
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  uint32_t threadId() const { return threadId_; }
  // Hands out the descriptor, keeping it in step from now on.
  int watchedDescriptor();

  // Owner thread only: set while the thread ends and destroys its windows;
  // no window may be made then.
  bool ending = false;

  std::mutex mutex;
  // Notified on every change a waiting reader or sender may care about;
  // only the queue's own thread ever waits on it.
  std::condition_variable changed;

  // Guarded.
  bool alive = true;  // false once the thread has ended
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quitPending = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  uintptr_t nextThreadTimerId = 1;

  // Marks timers whose time has come as pending.
  void collectDueTimersLocked(Clock::time_point now);
  // The earliest due time of a timer not yet pending.
  std::optional<Clock::time_point> nextTimerDueLocked() const;
  // Brings the wake-up descriptor in line with the queue's content.
  void updateWakeLocked();

private:
  bool hasWorkLocked() const;
  void closeDescriptors();

  uint32_t threadId_;
  int epoll_ = -1;
  int event_ = -1;
  int timer_ = -1;
  bool watched_ = false;                         // guarded
  bool eventSignalled_ = false;                  // guarded
  std::optional<Clock::time_point> armedDue_;  // guarded
};

// Hands `message`'s result back to its sender and wakes it.
void completeSent(SentMessage& message, bool delivered, LRESULT result);

// The calling thread's queue, made on first use; nullptr (with `error`)
// once the thread has ended (late thread_local destructors) or when the
// descriptors cannot be made. While the thread ends and its windows get
// their last messages, the queue is still there.
std::shared_ptr<ThreadQueue> currentQueue(uint32_t* error);
// The calling thread's queue if it has one, without making it.
ThreadQueue* existingCurrentQueue();
// The live queue of thread `threadId`, if any.
std::shared_ptr<ThreadQueue> queueOfThread(uint32_t threadId);

}  // namespace kvx::platform::detail
