// Built without the user interface: there is never a screen.
#include "kvx/devapi/screen.h"

using kvx::platform::HWND;
using namespace kvx::devapi::screen;

extern "C" {

// No handle is ever made, so the calls below ignore the one they are given.
HWND KVXCreateScreen(void*) { return nullptr; }
HWND KVXCreateScreenEx(void*, const char16_t*, int32_t) { return nullptr; }
uint32_t KVXDestroyScreen(HWND) { return kNoScreen; }
// The one call here answered with 0 instead of kNoScreen.
uint32_t KVXClearScreen(HWND) { return 0; }
uint32_t KVXSetCursorXY(HWND, int32_t, int32_t) { return kNoScreen; }
// The two output pointers are not written; the caller's variables keep their values.
uint32_t KVXGetCursorXY(HWND, int32_t*, int32_t*) { return kNoScreen; }
uint32_t KVXPuts(HWND, const char16_t*, uint32_t) { return kNoScreen; }
uint32_t KVXButton(HWND, const char16_t*, uint32_t) { return kNoScreen; }
uint32_t KVXListBox(HWND, const char16_t* const*, uint32_t, int32_t, int32_t*) { return kNoScreen; }
// Returns at once without waiting, and leaves the text buffer as it was.
uint32_t KVXReceiveField(HWND, const char16_t* const*, uint32_t, uint32_t, uint32_t, uint32_t, void*, char16_t*) {
  return kNoScreen;
}
uint32_t KVXReceiveFieldEx(HWND, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*, char16_t*) {
  return kNoScreen;
}
uint32_t KVXGetch(HWND, uint32_t*, uint32_t) { return kNoScreen; }

}  // extern "C"
