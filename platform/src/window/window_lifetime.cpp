// Creating and destroying windows.

#include <algorithm>

#include "kvx/platform/platform_error.h"
#include "window_class.h"
#include "window_table.h"

namespace kvx::platform {

namespace detail {

namespace {

// Closes the window to messages, drops what was queued for it, releases
// its senders, and takes its handle out of the table.
void retireWindow(WindowObjectState& window) {
  ThreadQueue& owner = *window.owner;
  HWND handle = window.handle;
  std::vector<std::shared_ptr<SentMessage>> abandoned;
  {
    std::lock_guard lock(owner.mutex);
    window.closedToMessages = true;
    std::erase_if(owner.posted, [&](const MSG& msg) { return msg.hwnd == handle; });
    for (auto& sent : owner.sent) {
      if (sent->hwnd == handle) abandoned.push_back(sent);
    }
    std::erase_if(owner.sent, [&](const auto& sent) { return sent->hwnd == handle; });
    std::erase_if(owner.timers, [&](const Timer& timer) { return timer.hwnd == handle; });
    owner.updateWakeLocked();
  }
  for (auto& sent : abandoned) completeSent(*sent, false, 0);

  if (WindowRef parent = findWindow(window.parent)) std::erase(parent->children, handle);
  window.windowClass->windowCount.fetch_sub(1);
  removeWindow(handle);
}

// WM_DESTROY to the window, then its children, then WM_NCDESTROY, as code
// written for the original expects: a parent can still talk to its
// children while it handles WM_DESTROY.
void destroyTree(WindowObjectState& window) {
  window.destroying = true;
  callProcedure(window, WM_DESTROY, 0, 0);
  std::vector<HWND> children = window.children;
  for (HWND child : children) {
    WindowRef childWindow = findWindow(child);
    if (childWindow && !childWindow->destroying) destroyTree(*childWindow);
  }
  callProcedure(window, WM_NCDESTROY, 0, 0);
  retireWindow(window);
}

}  // namespace

void destroyWindowsOfEndingThread(ThreadQueue& queue) {
  for (const WindowRef& window : windowsOwnedBy(&queue)) {
    if (!findWindow(window->handle) || window->destroying) continue;
    // Start from the top of its tree: all of a tree belongs to this thread.
    WindowRef top = window;
    while (WindowRef parent = findWindow(top->parent)) top = parent;
    if (!top->destroying) destroyTree(*top);
  }
  // Only windows whose destruction was under way when the thread ended
  // (it left from inside a WM_DESTROY) can be left; they get no more
  // messages.
  for (const WindowRef& window : windowsOwnedBy(&queue)) retireWindow(*window);
}

}  // namespace detail

HWND createWindowEx(uint32_t exStyle, std::u16string_view className, std::u16string_view windowName,
                    uint32_t style, HWND parent, void* createParam, uint32_t* error) {
  auto fail = [error](uint32_t code) -> HWND {
    if (error) *error = code;
    return nullptr;
  };
  std::shared_ptr<detail::WindowClassRecord> windowClass = detail::findWindowClass(className);
  if (!windowClass) return fail(error::kCannotFindWindowClass);
  std::shared_ptr<detail::ThreadQueue> queue = detail::currentQueue(error);
  if (!queue) return nullptr;
  if (queue->ending) return fail(error::kAccessDenied);
  detail::WindowRef parentWindow;
  if (parent != nullptr) {
    parentWindow = detail::findWindow(parent);
    if (!parentWindow) return fail(error::kInvalidWindowHandle);
    // Ownership first: `destroying` belongs to the owner thread and may only
    // be read there.
    if (parentWindow->owner != queue) return fail(error::kAccessDenied);
    if (parentWindow->destroying) return fail(error::kInvalidWindowHandle);
  }

  auto window = std::make_shared<detail::WindowObjectState>();
  window->windowClass = windowClass;
  window->owner = queue;
  window->parent = parent;
  window->procedure.store(windowClass->procedure);
  window->style.store(style);
  window->exStyle.store(exStyle);
  window->text = windowName;
  windowClass->windowCount.fetch_add(1);
  HWND handle = detail::enterWindow(window);
  if (parentWindow) parentWindow->children.push_back(handle);

  CREATESTRUCT create{createParam, parent, style, exStyle, windowName, windowClass->name};
  if (detail::callProcedure(*window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0) {
    if (!window->destroying) {
      window->destroying = true;
      detail::callProcedure(*window, WM_NCDESTROY, 0, 0);
      detail::retireWindow(*window);
    }
    return fail(error::kCancelled);
  }
  if (detail::callProcedure(*window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    if (!window->destroying) detail::destroyTree(*window);
    return fail(error::kCancelled);
  }
  // The procedure may have destroyed the window while it was being made.
  if (window->destroying) return fail(error::kCancelled);
  return handle;
}

bool destroyWindow(HWND handle, uint32_t* error) {
  detail::WindowRef window = detail::findWindow(handle);
  if (!window) {
    if (error) *error = error::kInvalidWindowHandle;
    return false;
  }
  if (window->owner.get() != detail::existingCurrentQueue()) {
    if (error) *error = error::kAccessDenied;
    return false;
  }
  if (!window->destroying) detail::destroyTree(*window);
  return true;
}

}  // namespace kvx::platform
