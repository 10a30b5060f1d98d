#include "sent_delivery.h"

#include "window_table.h"

namespace kvx::platform::detail {

namespace {

// Releases the sender even when the procedure throws: a sender left
// blocked for ever would be worse than a lost result.
class CompletionGuard {
public:
  explicit CompletionGuard(SentMessage& message) : message_(message) {}
  ~CompletionGuard() {
    if (!completed_) completeSent(message_, false, 0);
  }
  void complete(LRESULT result) {
    completed_ = true;
    completeSent(message_, true, result);
  }

private:
  SentMessage& message_;
  bool completed_ = false;
};

}  // namespace

bool runOneSentLocked(ThreadQueue& queue, std::unique_lock<std::mutex>& lock) {
  if (queue.sent.empty()) return false;
  std::shared_ptr<SentMessage> message = std::move(queue.sent.front());
  queue.sent.pop_front();
  queue.updateWakeLocked();
  lock.unlock();
  {
    CompletionGuard guard(*message);
    WindowRef window = findWindow(message->hwnd);
    if (window && window->owner.get() == &queue) {
      guard.complete(callProcedure(*window, message->message, message->wParam, message->lParam));
    }
  }
  lock.lock();
  return true;
}

}  // namespace kvx::platform::detail
