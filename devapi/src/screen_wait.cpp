#include "screen_wait.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>

#include "ui_thread.h"

namespace kvx::devapi::screen {

namespace {
constexpr uint32_t kUnlimited = 0xFFFFFFFF;
}  // namespace

void ScreenWait::endLocked() {
  done_ = true;
  ended_.notify_all();
  // Queued: finish may run inside the loop's own event handling.
  if (loop_ != nullptr) QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
}

bool ScreenWait::finish(WaitOutcome outcome) {
  std::lock_guard lock(mutex_);
  if (done_) return false;
  outcome.connectionId = outcome_.connectionId;
  outcome_ = std::move(outcome);
  endLocked();
  return true;
}

void ScreenWait::abandon(uint32_t code) {
  std::lock_guard lock(mutex_);
  if (done_) return;
  outcome_.code = code;
  endLocked();
}

void ScreenWait::recordConnection(uint32_t connectionId) {
  std::lock_guard lock(mutex_);
  if (!done_) outcome_.connectionId = connectionId;
}

bool ScreenWait::open() const {
  std::lock_guard lock(mutex_);
  return !done_;
}

WaitOutcome ScreenWait::wait(uint32_t timeoutMs, uint32_t timedOutCode) {
  std::unique_lock lock(mutex_);
  if (onUiThread()) {
    // The UI thread can't block: the keys that end the wait come through
    // its own events. A local loop runs them until the wait ends.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutMs != kUnlimited) limit.start(std::chrono::milliseconds(timeoutMs));
    if (!done_) {
      loop_ = &loop;
      lock.unlock();
      loop.exec();
      lock.lock();
      loop_ = nullptr;
    }
  } else if (timeoutMs == kUnlimited) {
    ended_.wait(lock, [this] { return done_; });
  } else {
    ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_; });
  }
  if (!done_) {
    outcome_.code = timedOutCode;
    done_ = true;
  }
  return outcome_;
}

}  // namespace kvx::devapi::screen
