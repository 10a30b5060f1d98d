// The character screen: one window of the process laid out as a grid of
// character cells, for terminal-style applications.
//
// The application places texts, input fields, push buttons, list boxes and
// an invisible key reader at the cursor cell. Each waiting call blocks the
// calling thread until the user ends it with a key that the call's flags
// accept (or its timeout passes) and returns that key's code. The screen's
// widgets live on the process's user-interface thread: the thread of the
// QApplication when the process already runs one, else a thread of the
// library's own with its own QApplication. Waiting calls made on that very
// thread keep its events running while they wait.
//
// Strings are UTF-16 and are copied: the caller's text need not outlive
// the call. Timeouts are milliseconds; kNoTimeout waits without limit.
//
// Built without the user interface, the create calls return null and every
// other call fails with kNoScreen (KVXClearScreen: 0).
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"
#include "kvx/platform/window_types.h"

namespace kvx::devapi::screen {

inline constexpr uint32_t kNoTimeout = 0xFFFFFFFF;
inline constexpr int32_t kDefaultFontHeight = 15;

// Results, including the key codes that end waits.
inline constexpr uint32_t kOk = 0x01910000;
inline constexpr uint32_t kNoScreen = 0xC1910001;
inline constexpr uint32_t kWaitTimedOut = 0xC1910003;

inline constexpr uint32_t kKeyOrdinary = 0x01910001;  // key reader key; item only shown or created
inline constexpr uint32_t kKeyFieldFull = 0x01910004;
inline constexpr uint32_t kKeyF1 = 0x01910005;  // F1..F10: kKeyF1 + 0..9
inline constexpr uint32_t kKeyF10 = 0x0191000E;
inline constexpr uint32_t kKeyTab = 0x0191000F;
inline constexpr uint32_t kKeyShiftTab = 0x01910010;
inline constexpr uint32_t kKeyEscape = 0x01910011;
inline constexpr uint32_t kKeyUp = 0x01910012;
inline constexpr uint32_t kKeyDown = 0x01910013;
inline constexpr uint32_t kKeyData = 0x01910014;  // a connection delivered into the field
inline constexpr uint32_t kKeySelect = 0x01910015;  // Enter on a button or list, or a click
inline constexpr uint32_t kKeyEnter = 0x01910016;  // Enter in a field

// Style bits of texts, fields and buttons.
enum Style : uint32_t {
  kStyleBold = 1,
  kStyleItalic = 2,
  kStyleUnderline = 4,
  kStyleReverse = 8,  // texts: text and background colours swapped
};

// Flag bits of fields, buttons and lists: which keys end a wait, and how a
// field behaves. kKeySelect and kKeyOrdinary always end a wait.
enum Flag : uint32_t {
  kFlagClearField = 0x1,
  kFlagTabEnds = 0x2,
  kFlagFullEnds = 0x4,
  kFlagFunctionKeysEnd = 0x8,
  kFlagShowOnly = 0x10,  // button, list: no wait (kKeyOrdinary); field: read-only
  kFlagPassword = 0x40,
  kFlagEscapeEnds = 0x80,
  kFlagUpperCase = 0x100,
  kFlagLowerCase = 0x200,  // wins over kFlagUpperCase
  kFlagUpDownEnd = 0x400,
  kFlagDataEnds = 0x2000,
  kFlagEnterEnds = 0x4000,
};

// The sizes argument of the field calls: maximum length in bits 0-15,
// display width in columns in bits 16-31 (0: the maximum length).
constexpr uint32_t fieldSizes(uint16_t maxLength, uint16_t displayWidth = 0) {
  return static_cast<uint32_t>(maxLength) | (static_cast<uint32_t>(displayWidth) << 16);
}

}  // namespace kvx::devapi::screen

extern "C" {

// Creates the screen (one per process) and returns its main window; null
// for instance 0 or when no user interface can be had. A second create
// while a screen exists returns the existing one. KVXCreateScreen uses the
// face of the last KVXCreateScreenEx (none before) and height 15;
// KVXCreateScreenEx takes a face (null: "Courier New") and a pixel height
// (0: 15).
KVX_EXPORT kvx::platform::HWND KVXCreateScreen(void* instance);
KVX_EXPORT kvx::platform::HWND KVXCreateScreenEx(void* instance, const char16_t* face, int32_t height);
// Destroys the screen; a call waiting on it returns kNoScreen.
KVX_EXPORT uint32_t KVXDestroyScreen(kvx::platform::HWND screen);
// Removes every item and homes the cursor; nonzero when there was a screen.
KVX_EXPORT uint32_t KVXClearScreen(kvx::platform::HWND screen);

KVX_EXPORT uint32_t KVXSetCursorXY(kvx::platform::HWND screen, int32_t column, int32_t row);
KVX_EXPORT uint32_t KVXGetCursorXY(kvx::platform::HWND screen, int32_t* column, int32_t* row);

// Shows `text` at the cursor (replacing a text of the same length there)
// and moves the cursor behind it.
KVX_EXPORT uint32_t KVXPuts(kvx::platform::HWND screen, const char16_t* text, uint32_t style);

// A push button labelled `label` at the cursor; waits without limit unless
// kFlagShowOnly. The cursor does not move.
KVX_EXPORT uint32_t KVXButton(kvx::platform::HWND screen, const char16_t* label, uint32_t flags);

// A list box at the cursor, `rows` rows high, of the lines in `items`
// (ended by a null entry). Waits without limit unless kFlagShowOnly; then
// *selection (when given) is the selected line, -1 for none.
KVX_EXPORT uint32_t KVXListBox(kvx::platform::HWND screen, const char16_t* const* items, uint32_t flags,
                               int32_t rows, int32_t* selection);

// An input field at the cursor. The first call at a position creates it and
// returns kKeyOrdinary at once; later calls wait for an accepted key. While
// waiting, the field is fed by the connections named in `names` (read up to
// the number of open connections, ending at a null entry) or, for the Ex
// form, by those in the mask `connIds`; their receives are cancelled when
// the call ends. On an accepted key, buffer (maximum length + 1
// characters) receives the text. Ex: *connId gets the ID of the connection
// whose data last arrived during the call.
KVX_EXPORT uint32_t KVXReceiveField(kvx::platform::HWND screen, const char16_t* const* names, uint32_t timeout,
                                    uint32_t style, uint32_t flags, uint32_t sizes, void* reserved,
                                    char16_t* buffer);
KVX_EXPORT uint32_t KVXReceiveFieldEx(kvx::platform::HWND screen, uint32_t connIds, uint32_t timeout,
                                      uint32_t style, uint32_t flags, uint32_t sizes, uint32_t* connId,
                                      char16_t* buffer);

// Waits for one key with the invisible key reader: Up, Down and F1-F10
// give their codes, any other key kKeyOrdinary; *key (when given) gets the
// key's virtual-key code.
KVX_EXPORT uint32_t KVXGetch(kvx::platform::HWND screen, uint32_t* key, uint32_t timeout);

}  // extern "C"
