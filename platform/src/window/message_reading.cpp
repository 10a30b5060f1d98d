// Reading a thread's queue and dispatching what it holds.

#include <algorithm>

#include "kvx/platform/clock.h"
#include "kvx/platform/message_queue.h"
#include "kvx/platform/platform_error.h"
#include "sent_delivery.h"
#include "window_table.h"

namespace kvx::platform {

namespace {

// Selects messages for one read. A null `window` accepts every handle, kThreadMessagesOnly accepts
// messages without a window, and another handle must match exactly.
struct Filter {
  HWND window;
  uint32_t first;
  uint32_t last;

  bool matches(HWND hwnd, uint32_t message) const {
    if (window == kThreadMessagesOnly) {
      if (hwnd != nullptr) return false;
    } else if (window != nullptr && hwnd != window) {
      return false;
    }
    // WM_QUIT passes any range but not the window test above. The range includes both ends: with
    // 0x100 and 0x108, 0x108 matches and 0x109 does not, while 0 and 0 together mean no range at
    // all.
    if (message == WM_QUIT || (first == 0 && last == 0)) return true;
    return message >= first && message <= last;
  }
};

// The calling thread's queue, after checking that a filter window is one
// of its own; nullptr (with `error`) otherwise.
std::shared_ptr<detail::ThreadQueue> queueForReading(HWND filterWindow, uint32_t* error) {
  std::shared_ptr<detail::ThreadQueue> queue = detail::currentQueue(error);
  if (!queue || filterWindow == nullptr || filterWindow == kThreadMessagesOnly) return queue;
  detail::WindowRef window = detail::findWindow(filterWindow);
  // Another thread's window is reported just like one that does not exist.
  if (!window || window->owner != queue) {
    if (error) *error = error::kInvalidWindowHandle;
    return nullptr;
  }
  return queue;
}

bool takePostedLocked(detail::ThreadQueue& queue, const Filter& filter, bool remove, MSG* out) {
  // The search starts at the oldest message. Messages the filter rejects stay in place and keep
  // their order for a later read.
  auto found = std::find_if(queue.posted.begin(), queue.posted.end(),
                            [&](const MSG& msg) { return filter.matches(msg.hwnd, msg.message); });
  if (found == queue.posted.end()) return false;
  *out = *found;
  if (remove) queue.posted.erase(found);
  return true;
}

// Takes no filter, so a pending quit reaches a reader whatever window or range it asked for. It is
// a flag rather than a queue entry: several quit requests before a read give one WM_QUIT, carrying
// the last code.
bool takeQuitLocked(detail::ThreadQueue& queue, bool remove, MSG* out) {
  if (!queue.quitPending) return false;
  *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, tickCount()};
  if (remove) queue.quitPending = false;
  return true;
}

bool takeTimerLocked(detail::ThreadQueue& queue, const Filter& filter, bool remove, detail::Clock::time_point now,
                     MSG* out) {
  for (detail::Timer& timer : queue.timers) {
    if (!timer.pending || !filter.matches(timer.hwnd, WM_TIMER)) continue;
    *out = MSG{timer.hwnd, WM_TIMER, timer.id, 0, tickCount()};
    if (remove) {
      timer.pending = false;
      // The next interval counts from this read, not from the old due time, so missed ticks merge
      // into one. A 10 ms timer due at 100 but read at 135 is next due at 145.
      timer.due = now + timer.interval;
    }
    return true;
  }
  return false;
}

// Runs every message sent to the thread, then looks for a message to
// return in delivery order. `lock` holds queue.mutex throughout, except
// while sent messages run.
bool readLocked(detail::ThreadQueue& queue, std::unique_lock<std::mutex>& lock, const Filter& filter, bool remove,
                MSG* out) {
  // Each round releases the lock while a procedure runs, so the queue may have changed afterwards.
  // Nothing read from it earlier may be relied on.
  while (detail::runOneSentLocked(queue, lock)) {
  }
  detail::Clock::time_point now = detail::Clock::now();
  queue.collectDueTimersLocked(now);
  // The first source that delivers ends the search: matching posted messages come before a pending
  // quit, and timers come last.
  bool found = takePostedLocked(queue, filter, remove, out) || takeQuitLocked(queue, remove, out) ||
               takeTimerLocked(queue, filter, remove, now, out);
  queue.updateWakeLocked();
  return found;
}

}  // namespace

int getMessage(MSG* msg, HWND window, uint32_t firstMessage, uint32_t lastMessage, uint32_t* error) {
  if (msg == nullptr) {
    if (error) *error = error::kInvalidParameter;
    return -1;
  }
  std::shared_ptr<detail::ThreadQueue> queue = queueForReading(window, error);
  if (!queue) return -1;
  Filter filter{window, firstMessage, lastMessage};
  std::unique_lock lock(queue->mutex);
  // A wake-up promises nothing for this filter: it may be spurious, or announce a sent message or
  // one the filter rejects. Hence the whole read is repeated each time.
  while (!readLocked(*queue, lock, filter, true, msg)) {
    // Nobody notifies when a timer falls due, so the wait itself must end then.
    if (auto due = queue->nextTimerDueLocked()) {
      queue->changed.wait_until(lock, *due);
    } else {
      queue->changed.wait(lock);
    }
  }
  return msg->message == WM_QUIT ? 0 : 1;
}

bool peekMessage(MSG* msg, HWND window, uint32_t firstMessage, uint32_t lastMessage, uint32_t removeFlags,
                 uint32_t* error) {
  if (msg == nullptr) {
    if (error) *error = error::kInvalidParameter;
    return false;
  }
  std::shared_ptr<detail::ThreadQueue> queue = queueForReading(window, error);
  if (!queue) return false;
  std::unique_lock lock(queue->mutex);
  // Even without PM_REMOVE, waiting sent messages are run and used up; only the message returned
  // in `msg` stays queued.
  return readLocked(*queue, lock, Filter{window, firstMessage, lastMessage}, (removeFlags & PM_REMOVE) != 0, msg);
}

LRESULT dispatchMessage(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  detail::WindowRef window = detail::findWindow(msg->hwnd);
  // A procedure runs only on its window's own thread. Thread messages, vanished windows and other
  // threads' windows all give 0.
  if (!window || window->owner.get() != detail::existingCurrentQueue()) return 0;
  return detail::callProcedure(*window, msg->message, msg->wParam, msg->lParam);
}

bool translateMessage(const MSG*) { return false; }

int messageQueueDescriptor(uint32_t* error) {
  std::shared_ptr<detail::ThreadQueue> queue = detail::currentQueue(error);
  return queue ? queue->watchedDescriptor() : -1;
}

}  // namespace kvx::platform
