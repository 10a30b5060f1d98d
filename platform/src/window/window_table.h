// The window objects and the table that turns handles into them.
//
// A handle is a key of the table, never an address, so a caller's HWND is
// only ever looked up. Keys count up from a base and are not reused until
// the 32-bit range wraps, so a stale handle stays dead for a long time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kvx/platform/window.h"
#include "thread_queue.h"

namespace kvx::platform::detail {

struct WindowClassRecord {
  std::u16string name;
  WNDPROC procedure;
  uint32_t style;
  ATOM atom;
  std::atomic<int> windowCount{0};
};

struct WindowObjectState {
  std::shared_ptr<WindowClassRecord> windowClass;
  std::shared_ptr<ThreadQueue> owner;
  HWND handle = nullptr;
  HWND parent = nullptr;
  std::atomic<WNDPROC> procedure{nullptr};
  std::atomic<intptr_t> userData{0};
  std::atomic<intptr_t> id{0};
  std::atomic<intptr_t> style{0};
  std::atomic<intptr_t> exStyle{0};

  std::mutex textMutex;
  std::u16string text;  // guarded by textMutex

  // Owner thread only.
  bool destroying = false;
  std::vector<HWND> children;

  // Guarded by owner->mutex: set once no message may be handed to it.
  bool closedToMessages = false;
};

using WindowRef = std::shared_ptr<WindowObjectState>;

// The live window `handle` names, or nullptr.
WindowRef findWindow(HWND handle);
// Enters `window` in the table and gives it its handle.
HWND enterWindow(const WindowRef& window);
// Takes `handle` out of the table: from now on it is dead.
void removeWindow(HWND handle);
// Live windows owned by `queue`.
std::vector<WindowRef> windowsOwnedBy(const ThreadQueue* queue);

// Runs the window's current procedure.
LRESULT callProcedure(const WindowObjectState& window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Destroys every window of an ending thread, on that thread.
void destroyWindowsOfEndingThread(ThreadQueue& queue);

}  // namespace kvx::platform::detail
