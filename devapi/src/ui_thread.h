// The process's user-interface thread, and running work on it.
//
// Widgets may only be touched on the thread of the process's QApplication.
// When the process already has one, that thread is the UI thread and its
// event loop must be running (or the caller must be on it). When it has
// none, the library starts a thread of its own that makes a QApplication
// and runs its event loop while anything uses it: users acquire the UI
// thread and release it when done (the screen from its creation to its
// destruction, a message box while it shows), and the last release ends the
// library's own thread and its application. A process whose Qt application
// cannot show widgets (a plain QCoreApplication or QGuiApplication) gets
// no UI thread.
//
// runOnUiThread runs the work on the UI thread and returns when it is done;
// on the UI thread itself it just calls it. The work must not wait for the
// calling thread. Releasing waits for calls under way on other threads.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>

namespace kvx::devapi {

// Takes a use of the UI thread, starting the library's own when the
// process has no Qt application. False (and no use taken) when widgets
// can't be had.
[[nodiscard]] bool acquireUiThread();
// Gives a use back; the last one ends the library's own UI thread.
void releaseUiThread();

// Whether a UI thread is there to take work, without starting one.
[[nodiscard]] bool uiThreadStarted();

// Whether the calling thread is the UI thread.
[[nodiscard]] bool onUiThread();

// Runs `work` on the UI thread and waits for it; false (and nothing run)
// when there is no UI thread.
[[nodiscard]] bool runOnUiThread(const std::function<void()>& work);

// The same for work with a result; nothing when there is no UI thread or
// the work could not run.
template <typename Work>
[[nodiscard]] std::optional<std::invoke_result_t<Work>> callOnUiThread(Work work) {
  std::optional<std::invoke_result_t<Work>> result;
  if (!runOnUiThread([&] { result.emplace(work()); })) return std::nullopt;
  return result;
}

}  // namespace kvx::devapi
