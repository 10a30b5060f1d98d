// Windows: objects owned by one thread, each with a window procedure that
// receives its messages.
//
// A window class is a name (case-insensitive) bound to a default procedure;
// classes belong to the process. createWindowEx makes a window of a class,
// owned by the calling thread for its whole life: only that thread may
// destroy it, and messages sent to it from other threads are handed to that
// thread (see message_queue.h).
//
// Handles are numbers drawn from a table, not addresses: a stale, forged or
// foreign HWND is reported as error 1400 (invalid window handle) by every
// call that takes one, and is never followed. Handle values fit in 32 bits,
// so code that carries a window as a 32-bit number loses nothing.
//
// Life of a window, as its procedure sees it:
//   WM_NCCREATE (return FALSE to refuse), WM_CREATE (return -1 to refuse),
//   ... messages ...,
//   WM_DESTROY (children get theirs after the parent's), WM_NCDESTROY,
// after which the handle is dead. A window is destroyed by destroyWindow,
// by WM_CLOSE reaching defWindowProc, with its parent, or when its owner
// thread ends (then the procedure still gets WM_DESTROY and WM_NCDESTROY,
// on the ending thread).
//
// Errors: functions that can fail take an optional `error` out-parameter
// that receives the platform error number on failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kvx/platform/export.h"
#include "kvx/platform/window_types.h"

namespace kvx::platform {

using WNDPROC = LRESULT (*)(HWND, uint32_t message, WPARAM, LPARAM);
using ATOM = uint16_t;

// Messages the window layer itself sends or understands, and the first
// number free for a window class's own messages.
inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_SETTEXT = 0x000C;
inline constexpr uint32_t WM_GETTEXT = 0x000D;
inline constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_NCCREATE = 0x0081;
inline constexpr uint32_t WM_NCDESTROY = 0x0082;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_USER = 0x0400;
inline constexpr uint32_t WM_APP = 0x8000;

// Indexes for get/setWindowLongPtr.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;

struct WNDCLASS {
  uint32_t style = 0;
  WNDPROC lpfnWndProc = nullptr;  // required
  std::u16string_view lpszClassName;  // required, not empty
};

// What WM_NCCREATE and WM_CREATE carry in lParam, valid during the call.
struct CREATESTRUCT {
  void* lpCreateParams;
  HWND hwndParent;
  uint32_t style;
  uint32_t dwExStyle;
  std::u16string_view lpszName;
  std::u16string_view lpszClass;
};

// Registers a class. Returns its atom, or 0: 87 for a missing procedure or
// name, 1410 when a class of that name exists.
[[nodiscard]] KVX_EXPORT ATOM registerClass(const WNDCLASS& windowClass, uint32_t* error = nullptr);
// Removes a class: 1411 when there is none, 1412 while windows of it live.
KVX_EXPORT bool unregisterClass(std::u16string_view className, uint32_t* error = nullptr);

// Creates a window of `className` owned by the calling thread, sending
// WM_NCCREATE and WM_CREATE before returning. `parent`, when given, must be
// a window of the calling thread (5 otherwise): windows of one tree share a
// thread, so destroying the tree never reaches across threads. Returns the
// handle, or nullptr: 1407 unknown class, 1400 dead parent, 1223 when the
// procedure refused creation, 5 when called on an ending thread.
[[nodiscard]] KVX_EXPORT HWND createWindowEx(uint32_t exStyle, std::u16string_view className, std::u16string_view windowName,
                               uint32_t style, HWND parent, void* createParam, uint32_t* error = nullptr);

// Destroys `window` and its children (see the header comment). Only the
// owner thread may: 5 from any other, 1400 for a dead handle. Destroying a
// window whose destruction is already under way succeeds and does nothing.
// Messages queued for it are dropped; threads blocked sending to it return
// 0.
KVX_EXPORT bool destroyWindow(HWND window, uint32_t* error = nullptr);

// Whether `window` names a live window (true until after WM_NCDESTROY).
KVX_EXPORT bool isWindow(HWND window);

// The owner thread's id (as currentThreadId gives it), 0 for a dead handle;
// `processId` receives the process id when given.
KVX_EXPORT uint32_t getWindowThreadProcessId(HWND window, uint32_t* processId = nullptr);

// The parent given at creation, nullptr for none or a dead handle.
KVX_EXPORT HWND getParent(HWND window);

// Reads or replaces one of the window's values (GWLP_*/GWL_* above).
// setWindowLongPtr returns the previous value; for GWLP_WNDPROC that is the
// procedure to hand on to with callWindowProc (subclassing). Both return 0
// with error 1400 for a dead handle and 1413 for an unknown index; a
// procedure cannot be replaced by nullptr (87).
KVX_EXPORT intptr_t getWindowLongPtr(HWND window, int index, uint32_t* error = nullptr);
KVX_EXPORT intptr_t setWindowLongPtr(HWND window, int index, intptr_t value, uint32_t* error = nullptr);

// Calls `procedure` as the window procedure of `window`; 0 when it is null.
KVX_EXPORT LRESULT callWindowProc(WNDPROC procedure, HWND window, uint32_t message, WPARAM wParam,
                                  LPARAM lParam);

// What a window does with a message its procedure leaves alone:
//   WM_NCCREATE     TRUE (creation goes on)
//   WM_CLOSE        destroys the window
//   WM_SETTEXT      lParam: const char16_t*, zero-terminated (null: empty);
//                   stores the window text, TRUE
//   WM_GETTEXT      wParam: buffer size in characters, lParam: char16_t*;
//                   copies what fits with a terminator, returns the count
//                   copied without it
//   WM_GETTEXTLENGTH  the text's length
//   anything else   0
KVX_EXPORT LRESULT defWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// The window text, for callers that are not the window's own code; empty
// for a dead handle.
KVX_EXPORT std::u16string getWindowText(HWND window);

}  // namespace kvx::platform
