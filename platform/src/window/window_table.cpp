#include "window_table.h"

#include <shared_mutex>
#include <unordered_map>

namespace kvx::platform::detail {

namespace {

// Handles start above the small numbers that uninitialised or truncated
// values tend to hold, and step by 2 so that odd numbers are never handles.
constexpr uint32_t kFirstHandle = 0x00010002;

struct WindowTable {
  std::shared_mutex mutex;
  std::unordered_map<uintptr_t, WindowRef> windows;
  uint32_t next = kFirstHandle;
};

// Never destroyed: windows of threads that end during process exit are
// taken out of it after static destructors may have run.
WindowTable& table() {
  static auto* instance = new WindowTable;
  return *instance;
}

uintptr_t key(HWND handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

WindowRef findWindow(HWND handle) {
  if (handle == nullptr) return nullptr;
  WindowTable& t = table();
  std::shared_lock lock(t.mutex);
  auto found = t.windows.find(key(handle));
  return found == t.windows.end() ? nullptr : found->second;
}

HWND enterWindow(const WindowRef& window) {
  WindowTable& t = table();
  std::unique_lock lock(t.mutex);
  uint32_t value;
  do {
    value = t.next;
    t.next += 2;
    if (t.next < kFirstHandle) t.next = kFirstHandle;
  } while (t.windows.count(value) != 0);
  HWND handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
  window->handle = handle;
  t.windows.emplace(value, window);
  return handle;
}

void removeWindow(HWND handle) {
  WindowRef removed;  // released outside the lock
  WindowTable& t = table();
  std::unique_lock lock(t.mutex);
  auto found = t.windows.find(key(handle));
  if (found == t.windows.end()) return;
  removed = std::move(found->second);
  t.windows.erase(found);
}

std::vector<WindowRef> windowsOwnedBy(const ThreadQueue* queue) {
  std::vector<WindowRef> owned;
  WindowTable& t = table();
  std::shared_lock lock(t.mutex);
  for (const auto& [value, window] : t.windows) {
    if (window->owner.get() == queue) owned.push_back(window);
  }
  return owned;
}

LRESULT callProcedure(const WindowObjectState& window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure = window.procedure.load();
  return procedure(window.handle, message, wParam, lParam);
}

}  // namespace kvx::platform::detail
