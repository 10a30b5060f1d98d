/*
 * Registers the window classes of the screen and its fields and handles their messages. A
 * connection's input message goes from the field's window to the current screen, which finds the
 * field by its window handle; other messages get the default handling, except the main window's
 * close request.
 */
#include "screen_windows.h"

#include "kvx/devapi.h"
#include "kvx/platform/window.h"
#include "screen_window.h"

namespace kvx::devapi::screen {

namespace {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

// Closing the main window is the application's call (KVXDestroyScreen),
// never a side effect of a close request.
LRESULT mainWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == platform::WM_CLOSE) return 0;
  return platform::defWindowProc(window, message, wParam, lParam);
}

LRESULT fieldWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == kInputMessage) {
    // With no screen left, the message is dropped but still counts as handled.
    if (Screen* screen = Screen::current()) screen->deliverInput(window, wParam, lParam);
    return 0;
  }
  return platform::defWindowProc(window, message, wParam, lParam);
}

}  // namespace

void registerScreenWindowClasses() {
  // A static local runs its initialiser once, so later screens don't register the classes again.
  static const bool registered = [] {
    const bool main = platform::registerClass({0, &mainWindowProc, kMainWindowClass}) != 0;
    const bool field = platform::registerClass({0, &fieldWindowProc, kFieldWindowClass}) != 0;
    return main && field;
  }();
  (void)registered;
}

}  // namespace kvx::devapi::screen
