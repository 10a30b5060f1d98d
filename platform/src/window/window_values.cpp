// What a window holds, and what it does by default.

#include <algorithm>
#include <string>
#include <unistd.h>

#include "kvx/platform/platform_error.h"
#include "window_table.h"

namespace kvx::platform {

namespace {

// The returned reference keeps the window object alive even if its handle leaves the table
// meanwhile. The error is written only on failure, so a caller that must tell a stored 0 from a
// failure clears it first.
detail::WindowRef liveWindow(HWND handle, uint32_t* error) {
  detail::WindowRef window = detail::findWindow(handle);
  if (!window && error) *error = error::kInvalidWindowHandle;
  return window;
}

// The stored value an index names, or nullptr for an index that names none
// (the procedure is handled apart: it is not a plain number).
std::atomic<intptr_t>* valueSlot(detail::WindowObjectState& window, int index) {
  // The pointer leads into the window object, so it may be used only while the caller holds a
  // WindowRef to it.
  switch (index) {
    case GWLP_USERDATA: return &window.userData;
    case GWLP_ID: return &window.id;
    case GWL_STYLE: return &window.style;
    case GWL_EXSTYLE: return &window.exStyle;
    default: return nullptr;
  }
}

// A null text empties the window's text.
void setText(detail::WindowObjectState& window, const char16_t* text) {
  std::lock_guard lock(window.textMutex);
  window.text = text ? std::u16string(text) : std::u16string();
}

// The capacity counts the terminating null and the result does not: with the text "hello" and a
// capacity of 4, "hel" and a null are written and 3 is returned.
LRESULT copyText(detail::WindowObjectState& window, size_t capacity, char16_t* buffer) {
  // A capacity of 0 has no room even for the null, and capacity - 1 below would wrap round to a
  // huge count.
  if (capacity == 0 || buffer == nullptr) return 0;
  std::lock_guard lock(window.textMutex);
  size_t count = std::min(window.text.size(), capacity - 1);
  std::copy_n(window.text.data(), count, buffer);
  buffer[count] = u'\0';
  return static_cast<LRESULT>(count);
}

}  // namespace

bool isWindow(HWND window) { return detail::findWindow(window) != nullptr; }

// Returns 0 for a dead handle and then leaves *processId as it was.
uint32_t getWindowThreadProcessId(HWND handle, uint32_t* processId) {
  detail::WindowRef window = detail::findWindow(handle);
  if (!window) return 0;
  if (processId) *processId = static_cast<uint32_t>(::getpid());
  return window->owner->threadId();
}

HWND getParent(HWND handle) {
  detail::WindowRef window = detail::findWindow(handle);
  return window ? window->parent : nullptr;
}

intptr_t getWindowLongPtr(HWND handle, int index, uint32_t* error) {
  detail::WindowRef window = liveWindow(handle, error);
  if (!window) return 0;
  if (index == GWLP_WNDPROC) return reinterpret_cast<intptr_t>(window->procedure.load());
  std::atomic<intptr_t>* slot = valueSlot(*window, index);
  if (!slot) {
    if (error) *error = error::kInvalidIndex;
    return 0;
  }
  return slot->load();
}

intptr_t setWindowLongPtr(HWND handle, int index, intptr_t value, uint32_t* error) {
  detail::WindowRef window = liveWindow(handle, error);
  if (!window) return 0;
  if (index == GWLP_WNDPROC) {
    // callProcedure calls the stored pointer without checking it, so null must never get in.
    if (value == 0) {
      if (error) *error = error::kInvalidParameter;
      return 0;
    }
    // The exchange stores and fetches in one step, so two threads replacing the procedure at once
    // each get the one they really displaced.
    return reinterpret_cast<intptr_t>(window->procedure.exchange(reinterpret_cast<WNDPROC>(value)));
  }
  std::atomic<intptr_t>* slot = valueSlot(*window, index);
  if (!slot) {
    if (error) *error = error::kInvalidIndex;
    return 0;
  }
  return slot->exchange(value);
}

LRESULT callWindowProc(WNDPROC procedure, HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

LRESULT defWindowProc(HWND handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // These two are answered before the lookup, so WM_NCCREATE gets its 1 whatever the handle.
  switch (message) {
    case WM_NCCREATE: return 1;
    case WM_CLOSE: destroyWindow(handle); return 0;
    default: break;
  }
  detail::WindowRef window = detail::findWindow(handle);
  if (!window) return 0;
  switch (message) {
    case WM_SETTEXT:
      setText(*window, reinterpret_cast<const char16_t*>(lParam));
      return 1;
    // wParam is the buffer's capacity in characters, not bytes.
    case WM_GETTEXT: return copyText(*window, wParam, reinterpret_cast<char16_t*>(lParam));
    // The length leaves out the null, so a buffer for WM_GETTEXT needs one character more.
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(window->textMutex);
      return static_cast<LRESULT>(window->text.size());
    }
    default: return 0;
  }
}

std::u16string getWindowText(HWND handle) {
  detail::WindowRef window = detail::findWindow(handle);
  if (!window) return {};
  std::lock_guard lock(window->textMutex);
  return window->text;
}

}  // namespace kvx::platform
