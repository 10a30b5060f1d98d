// Posting and sending messages.

#include "kvx/platform/clock.h"
#include "kvx/platform/message_queue.h"
#include "kvx/platform/platform_error.h"
#include "sent_delivery.h"
#include "window_table.h"

namespace kvx::platform {

namespace {

// Lets a caller report and return in one statement. In sendMessage the false becomes a result of
// 0.
bool failWith(uint32_t* error, uint32_t code) {
  if (error) *error = code;
  return false;
}

// Adds a posted message to a queue that is known to be alive, unless the
// queue is full.
bool enqueuePostedLocked(detail::ThreadQueue& queue, const MSG& msg, uint32_t* error) {
  // Only posted messages count towards the limit; sent ones are queued without this check.
  if (queue.posted.size() >= kPostedMessageLimit) return failWith(error, error::kNotEnoughQuota);
  queue.posted.push_back(msg);
  queue.updateWakeLocked();
  return true;
}

}  // namespace

bool postMessage(HWND handle, uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t* error) {
  MSG msg{handle, message, wParam, lParam, tickCount()};
  if (handle == nullptr) {
    std::shared_ptr<detail::ThreadQueue> queue = detail::currentQueue(error);
    if (!queue) return false;
    std::lock_guard lock(queue->mutex);
    // The queue's own thread is the one posting: no waiter to wake.
    return enqueuePostedLocked(*queue, msg, error);
  }
  detail::WindowRef window = detail::findWindow(handle);
  if (!window) return failWith(error, error::kInvalidWindowHandle);
  detail::ThreadQueue& owner = *window->owner;
  {
    std::lock_guard lock(owner.mutex);
    // The window may have been retired since it was looked up. retireWindow sets
    // `closedToMessages` and drops the window's messages under this same mutex, so nothing can
    // slip in after that clean-up.
    if (!owner.alive || window->closedToMessages) return failWith(error, error::kInvalidWindowHandle);
    if (!enqueuePostedLocked(owner, msg, error)) return false;
  }
  // Notifying after the unlock spares the woken thread a wait for the mutex. One notification is
  // enough, as only the owner waits here.
  owner.changed.notify_one();
  return true;
}

bool postThreadMessage(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t* error) {
  std::shared_ptr<detail::ThreadQueue> queue = detail::queueOfThread(threadId);
  // A thread that has not yet needed a queue is not registered, so posting to it fails as if the
  // id were unknown.
  if (!queue) return failWith(error, error::kInvalidThreadId);
  {
    std::lock_guard lock(queue->mutex);
    if (!queue->alive) return failWith(error, error::kInvalidThreadId);
    if (!enqueuePostedLocked(*queue, MSG{nullptr, message, wParam, lParam, tickCount()}, error)) return false;
  }
  queue->changed.notify_one();
  return true;
}

// Only records the request. The calling thread's reads return WM_QUIT once no posted message
// matches their filter.
void postQuitMessage(int exitCode) {
  std::shared_ptr<detail::ThreadQueue> queue = detail::currentQueue(nullptr);
  if (!queue) return;
  std::lock_guard lock(queue->mutex);
  queue->quitPending = true;
  queue->quitCode = exitCode;
  queue->updateWakeLocked();
}

LRESULT sendMessage(HWND handle, uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t* error) {
  detail::WindowRef window = detail::findWindow(handle);
  if (!window) return failWith(error, error::kInvalidWindowHandle);
  // Within one thread the procedure is called directly, ahead of everything already in the queue.
  if (window->owner.get() == detail::existingCurrentQueue()) {
    return detail::callProcedure(*window, message, wParam, lParam);
  }

  // The sender needs a queue of its own even if it never reads messages: the result is guarded by
  // that queue's mutex and announced through its `changed`.
  std::shared_ptr<detail::ThreadQueue> self = detail::currentQueue(error);
  if (!self) return 0;
  // Shared between this call and the owner's queue, and it holds `self` so that the owner can
  // always reach the sender's mutex.
  auto sent = std::make_shared<detail::SentMessage>(detail::SentMessage{handle, message, wParam, lParam, self});
  detail::ThreadQueue& owner = *window->owner;
  {
    std::lock_guard lock(owner.mutex);
    if (!owner.alive || window->closedToMessages) return failWith(error, error::kInvalidWindowHandle);
    owner.sent.push_back(sent);
    owner.updateWakeLocked();
  }
  owner.changed.notify_one();

  // Wait for the result, running what others send to this thread meanwhile:
  // the owner may be waiting on us in just the same way.
  std::unique_lock lock(self->mutex);
  // completeSent sets `done` under this mutex, so the answer cannot arrive unnoticed between the
  // test and the wait. Running a message releases the lock, which is why `done` is tested again
  // before waiting.
  while (!sent->done) {
    if (detail::runOneSentLocked(*self, lock)) continue;
    self->changed.wait(lock);
  }
  // Not delivered means the window or its thread went away, or the procedure threw. The result is
  // 0 then, which a procedure may also return, so only `error` tells the two apart.
  if (!sent->delivered) return failWith(error, error::kInvalidWindowHandle);
  return sent->result;
}

}  // namespace kvx::platform
