// Timers: each lives in its owner thread's queue, which makes WM_TIMER
// when the timer is due and the queue is read.

#include <algorithm>

#include "kvx/platform/message_queue.h"
#include "kvx/platform/platform_error.h"
#include "window_table.h"

namespace kvx::platform {

namespace {

// Shorter intervals would let a timer flood its thread.
constexpr uint32_t kShortestIntervalMs = 10;

// The calling thread's queue, after checking that `window` (if any) is one
// of its windows.
std::shared_ptr<detail::ThreadQueue> timerQueue(HWND window, uint32_t* error) {
  if (window == nullptr) return detail::currentQueue(error);
  detail::WindowRef found = detail::findWindow(window);
  if (!found) {
    if (error) *error = error::kInvalidWindowHandle;
    return nullptr;
  }
  if (found->owner.get() != detail::existingCurrentQueue()) {
    if (error) *error = error::kAccessDenied;
    return nullptr;
  }
  return found->owner;
}

detail::Timer* findTimerLocked(detail::ThreadQueue& queue, HWND window, uintptr_t id) {
  auto found = std::find_if(queue.timers.begin(), queue.timers.end(),
                            [&](const detail::Timer& timer) { return timer.hwnd == window && timer.id == id; });
  return found == queue.timers.end() ? nullptr : &*found;
}

uintptr_t freshThreadTimerIdLocked(detail::ThreadQueue& queue) {
  uintptr_t id;
  do {
    id = queue.nextThreadTimerId++;
  } while (id == 0 || findTimerLocked(queue, nullptr, id) != nullptr);
  return id;
}

}  // namespace

uintptr_t setTimer(HWND window, uintptr_t id, uint32_t intervalMs, uint32_t* error) {
  std::shared_ptr<detail::ThreadQueue> queue = timerQueue(window, error);
  if (!queue) return 0;
  auto interval = std::chrono::milliseconds(std::max(intervalMs, kShortestIntervalMs));
  auto due = detail::Clock::now() + interval;

  std::lock_guard lock(queue->mutex);
  detail::Timer* timer = findTimerLocked(*queue, window, id);
  if (timer == nullptr && window == nullptr) id = freshThreadTimerIdLocked(*queue);
  if (timer != nullptr) {
    *timer = detail::Timer{window, id, interval, due, false};
  } else {
    queue->timers.push_back(detail::Timer{window, id, interval, due, false});
  }
  queue->updateWakeLocked();
  // Only the queue's own thread sets its timers, so no waiter is woken:
  // its next wait already takes the new due time into account.
  return id != 0 ? id : 1;
}

bool killTimer(HWND window, uintptr_t id, uint32_t* error) {
  std::shared_ptr<detail::ThreadQueue> queue = timerQueue(window, error);
  if (!queue) return false;
  std::lock_guard lock(queue->mutex);
  auto erased = std::erase_if(queue->timers, [&](const detail::Timer& timer) {
    return timer.hwnd == window && timer.id == id;
  });
  queue->updateWakeLocked();
  if (erased == 0 && error) *error = error::kInvalidParameter;
  return erased != 0;
}

}  // namespace kvx::platform
