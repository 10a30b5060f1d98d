// Windows for tests: one registered class whose procedure records every
// message and hands it to the test's own handler, and small helpers for
// waiting on queue descriptors and guarding against hangs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <vector>

#include "kvx/platform/message_queue.h"
#include "kvx/platform/window.h"

namespace kvx::test {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

// What a test window does: the handler answers a message by returning a
// result, or leaves it to defWindowProc by returning nothing. The record
// is of every message the window received, on whichever thread.
struct WindowScript {
  std::function<std::optional<LRESULT>(HWND, uint32_t, WPARAM, LPARAM)> handler;

  std::vector<uint32_t> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  bool received(uint32_t message) const {
    std::lock_guard lock(mutex_);
    for (uint32_t seen : messages_) {
      if (seen == message) return true;
    }
    return false;
  }
  void record(uint32_t message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
  }

private:
  mutable std::mutex mutex_;
  std::vector<uint32_t> messages_;
};

inline constexpr std::u16string_view kTestWindowClass = u"kvx.test.window";

// The test class's procedure: takes the script from the creation
// parameter on WM_NCCREATE and keeps it in GWLP_USERDATA.
inline LRESULT scriptedWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == platform::WM_NCCREATE) {
    auto* create = reinterpret_cast<const platform::CREATESTRUCT*>(lParam);
    platform::setWindowLongPtr(window, platform::GWLP_USERDATA, reinterpret_cast<intptr_t>(create->lpCreateParams));
  }
  auto* script = reinterpret_cast<WindowScript*>(platform::getWindowLongPtr(window, platform::GWLP_USERDATA));
  if (script != nullptr) {
    script->record(message);
    if (script->handler) {
      if (std::optional<LRESULT> result = script->handler(window, message, wParam, lParam)) return *result;
    }
  }
  return platform::defWindowProc(window, message, wParam, lParam);
}

inline void registerTestWindowClass() {
  static const bool registered = [] {
    return platform::registerClass(platform::WNDCLASS{0, &scriptedWindowProc, kTestWindowClass}) != 0;
  }();
  (void)registered;
}

// A window of the test class owned by the calling thread.
inline HWND createTestWindow(WindowScript& script, HWND parent = nullptr, std::u16string_view name = u"") {
  registerTestWindowClass();
  return platform::createWindowEx(0, kTestWindowClass, name, 0, parent, &script);
}

// Whether `fd` becomes readable within `timeoutMs`.
inline bool readableWithin(int fd, int timeoutMs) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, timeoutMs) == 1 && (entry.revents & POLLIN) != 0;
}

// Runs the calling thread's message loop until WM_QUIT; returns its code.
inline int runMessageLoop() {
  platform::MSG msg;
  while (platform::getMessage(&msg, nullptr, 0, 0) > 0) platform::dispatchMessage(&msg);
  return static_cast<int>(msg.wParam);
}

// Ends the process with a message when the scope is not left in time, so
// that a deadlock fails the test at once instead of hanging the run.
class Watchdog {
public:
  explicit Watchdog(const char* what, std::chrono::seconds limit = std::chrono::seconds(20))
      : thread_([this, what, limit] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "still blocked after %llds: %s\n", static_cast<long long>(limit.count()), what);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace kvx::test
