// The screen's exports: each does its screen work on the UI thread and,
// for the waiting calls, waits on the item's ScreenWait on the caller's
// own thread.
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "connection_table.h"
#include "kvx/devapi.h"
#include "kvx/devapi/screen.h"
#include "receive_cancel.h"
#include "screen_window.h"
#include "ui_thread.h"

using kvx::platform::HWND;
using namespace kvx::devapi;
using namespace kvx::devapi::screen;

namespace {

// The face of the last KVXCreateScreenEx, for KVXCreateScreen.
std::mutex faceMutex;
// Guarded by faceMutex. Only the face is kept, not the height, so KVXCreateScreen falls back to
// kDefaultFontHeight.
std::u16string storedFace;

// Runs `work` with the screen on the UI thread; kNoScreen when there is
// none (and no UI thread is started just to find that out).
template <typename Work>
uint32_t withScreen(Work work) {
  // Both ways of having no screen end in the same code: no UI thread, or a UI thread without a
  // current screen. An empty result from callOnUiThread gives kNoScreen too.
  if (!uiThreadStarted()) return kNoScreen;
  return callOnUiThread([&]() -> uint32_t {
           Screen* screen = Screen::current();
           return screen == nullptr ? kNoScreen : work(*screen);
         })
      .value_or(kNoScreen);
}

// The screen holds a use of the UI thread from its creation to its
// destruction.
void destroyScreen() {
  // The result tells whether this call removed a screen. At exit after KVXDestroyScreen there is
  // none left, so the use of the UI thread isn't released a second time.
  const bool destroyed = callOnUiThread([] {
                           if (Screen::current() == nullptr) return false;
                           Screen::destroyCurrent(kNoScreen);
                           return true;
                         }).value_or(false);
  if (destroyed) releaseUiThread();
}

// Takes a use of the UI thread first, because the screen can only be made there, and keeps it only
// if this call made a new screen. A second create while a screen exists gets (handle, false),
// gives its use back and still returns the handle, so one screen never holds two uses.
HWND createScreen(std::u16string face, int32_t height) {
  if (!acquireUiThread()) return nullptr;
  const auto made = callOnUiThread([&] {
    const bool existed = Screen::current() != nullptr;
    return std::pair(Screen::create(face, height).handle(), !existed);
  });
  if (!made || !made->second) {
    releaseUiThread();
    return made ? made->first : nullptr;
  }
  // A screen the application leaves behind goes before the process's
  // globals do, while its UI thread can still end cleanly.
  std::atexit(&destroyScreen);
  return made->first;
}

// The array ends at its first null entry; a null array gives no lines.
std::vector<std::u16string> linesOf(const char16_t* const* items) {
  std::vector<std::u16string> lines;
  for (; items != nullptr && *items != nullptr; ++items) lines.emplace_back(*items);
  return lines;
}

// What a waiting call takes back from the UI thread before it waits.
struct Prepared {
  // Starts as kNoScreen, so a UI step that finds no screen and returns early needs to set nothing.
  uint32_t code = kNoScreen;  // the result when there is nothing to wait for
  // Shared with the item, so the caller can go on waiting on it even if the item is removed
  // meanwhile.
  std::shared_ptr<ScreenWait> wait;
  HWND fieldWindow = nullptr;
};

// Ends a prepared step: the immediate code, or the wait's outcome.
WaitOutcome waitFor(const Prepared& prepared, uint32_t timeoutMs) {
  if (!prepared.wait) return WaitOutcome{prepared.code, {}, -1, 0, 0};
  return prepared.wait->wait(timeoutMs, kWaitTimedOut);
}

// Timeout and missing screen are the two results that carry no key. The exports test this before
// writing through the caller's pointers, which stay untouched in those cases.
bool isKeyCode(uint32_t code) { return code != kNoScreen && code != kWaitTimedOut; }

// The field calls, fed by `arm` (the connections' receives, armed with the
// field's window) and ended by `cancel`.
template <typename Arm, typename Cancel>
uint32_t receiveField(uint32_t timeout, uint32_t style, uint32_t flags, uint32_t sizes, uint32_t* connId,
                      char16_t* buffer, Arm arm, Cancel cancel) {
  // sizes packs two 16-bit values: 0x0014000A gives a maximum length of 10 and a display width of
  // 20.
  const auto maxLength = static_cast<uint16_t>(sizes & 0xFFFF);
  const auto displayWidth = static_cast<uint16_t>(sizes >> 16);
  Prepared prepared;
  if (!uiThreadStarted()) return kNoScreen;
  (void)runOnUiThread([&] {
    Screen* screen = Screen::current();
    if (screen == nullptr) return;
    ScreenItem* field = screen->itemAtCursor(ItemKind::Field);
    // With no field at the cursor, the call only creates and focuses one and returns kKeyOrdinary:
    // no wait, no armed receives, buffer untouched. A call that finds the field there is the one
    // that waits for input.
    if (field == nullptr) {
      ScreenItem& created = screen->addField(style, flags, maxLength, displayWidth);
      screen->focus(created);
      prepared.code = kKeyOrdinary;
      return;
    }
    screen->applyFieldFlags(*field, flags, maxLength);
    screen->focus(*field);
    if ((flags & kFlagClearField) != 0) screen->clearField(*field);
    screen->scrollIntoView(*field);
    // The wait is started before the receives are armed below, so data that arrives at once
    // already finds it.
    prepared.wait = screen->startWait(*field);
    prepared.fieldWindow = field->window;
  });
  if (!prepared.wait) return prepared.code;
  // armReceives takes a null window for a synchronous receive, so nothing is armed without a field
  // window.
  if (prepared.fieldWindow != nullptr) arm(prepared.fieldWindow);
  const WaitOutcome outcome = waitFor(prepared, timeout);
  // No data may land in the field once nobody waits on it.
  cancel();
  // Left unchanged when the outcome names no connection.
  if (connId != nullptr && outcome.connectionId != 0) *connId = outcome.connectionId;
  if (buffer != nullptr && isKeyCode(outcome.code)) {
    // The buffer must hold maxLength + 1 characters: with a maximum of 10, a text of 12 is cut to
    // 10 and the terminator goes to index 10.
    const size_t length = std::min<size_t>(outcome.text.size(), maxLength);
    std::copy_n(outcome.text.data(), length, buffer);
    buffer[length] = u'\0';
  }
  return outcome.code;
}

// The screen and the receives each define their own kNoTimeout with a different signedness, so
// that value is translated and not just cast.
int32_t receiveTimeout(uint32_t timeout) {
  return timeout == screen::kNoTimeout ? kvx::devapi::kNoTimeout : static_cast<int32_t>(timeout);
}

}  // namespace

extern "C" {

HWND KVXCreateScreen(void* instance) {
  if (instance == nullptr) return nullptr;
  std::u16string face;
  {
    // The face is copied out so that the lock isn't held while createScreen waits for the UI
    // thread.
    std::lock_guard lock(faceMutex);
    face = storedFace;
  }
  return createScreen(face, kDefaultFontHeight);
}

// A null face selects Courier New and a height of 0 the default height. The face is stored before
// the screen is made, so it stays in effect for KVXCreateScreen even if creation fails.
HWND KVXCreateScreenEx(void* instance, const char16_t* face, int32_t height) {
  if (instance == nullptr) return nullptr;
  std::u16string chosen = face != nullptr ? std::u16string(face) : std::u16string(u"Courier New");
  {
    std::lock_guard lock(faceMutex);
    storedFace = chosen;
  }
  return createScreen(chosen, height != 0 ? height : kDefaultFontHeight);
}

// The window argument is ignored, here as in the other screen calls: they act on the one current
// screen.
uint32_t KVXDestroyScreen(HWND) {
  const uint32_t result = withScreen([](Screen&) {
    Screen::destroyCurrent(kNoScreen);
    return kOk;
  });
  // Gives back the use createScreen kept, and only when a screen was really destroyed. It runs on
  // the caller's thread, after the UI thread's work has returned.
  if (result == kOk) releaseUiThread();
  return result;
}

uint32_t KVXClearScreen(HWND) {
  const uint32_t result = withScreen([](Screen& screen) {
    screen.clear(kNoScreen);
    return kOk;
  });
  // Unlike its neighbours, this export returns 1 for success and 0 for no screen, not a status
  // code.
  return result == kOk ? 1 : 0;
}

uint32_t KVXSetCursorXY(HWND, int32_t column, int32_t row) {
  return withScreen([&](Screen& screen) {
    screen.setCursor(column, row);
    return kOk;
  });
}

uint32_t KVXGetCursorXY(HWND, int32_t* column, int32_t* row) {
  // The UI thread fills locals, and the caller's pointers are written only on success; either may
  // be null.
  int32_t atColumn = 0;
  int32_t atRow = 0;
  const uint32_t result = withScreen([&](Screen& screen) {
    atColumn = screen.cursorColumn();
    atRow = screen.cursorRow();
    return kOk;
  });
  if (result != kOk) return result;
  if (column != nullptr) *column = atColumn;
  if (row != nullptr) *row = atRow;
  return kOk;
}

uint32_t KVXPuts(HWND, const char16_t* text, uint32_t style) {
  const std::u16string copy = text != nullptr ? std::u16string(text) : std::u16string();
  return withScreen([&](Screen& screen) {
    screen.puts(copy, style);
    return kOk;
  });
}

uint32_t KVXButton(HWND, const char16_t* label, uint32_t flags) {
  const std::u16string copy = label != nullptr ? std::u16string(label) : std::u16string();
  Prepared prepared;
  if (!uiThreadStarted()) return kNoScreen;
  (void)runOnUiThread([&] {
    Screen* screen = Screen::current();
    if (screen == nullptr) return;
    ScreenItem* button = screen->itemAtCursor(ItemKind::Button);
    // The label is used only for a new button. One already at the cursor keeps its label but takes
    // the new flags.
    if (button == nullptr) button = &screen->addButton(copy, 0);
    button->flags = flags;
    screen->focus(*button);
    // A show-only call leaves before startWait, so it returns kKeyOrdinary at once; otherwise the
    // wait below has no time limit.
    if ((flags & kFlagShowOnly) != 0) {
      prepared.code = kKeyOrdinary;
      return;
    }
    screen->scrollIntoView(*button);
    prepared.wait = screen->startWait(*button);
  });
  return waitFor(prepared, screen::kNoTimeout).code;
}

uint32_t KVXListBox(HWND, const char16_t* const* items, uint32_t flags, int32_t rows, int32_t* selection) {
  const std::vector<std::u16string> lines = linesOf(items);
  Prepared prepared;
  if (!uiThreadStarted()) return kNoScreen;
  (void)runOnUiThread([&] {
    Screen* screen = Screen::current();
    if (screen == nullptr) return;
    ScreenItem* list = screen->itemAtCursor(ItemKind::List);
    if (list == nullptr) {
      list = &screen->addList(lines, rows);
    } else {
      // A list already at the cursor gets the new lines, but rows counts only when the list is
      // created.
      screen->setListLines(*list, lines);
    }
    list->flags = flags;
    screen->focus(*list);
    if ((flags & kFlagShowOnly) != 0) {
      prepared.code = kKeyOrdinary;
      return;
    }
    screen->scrollIntoView(*list);
    prepared.wait = screen->startWait(*list);
  });
  const WaitOutcome outcome = waitFor(prepared, screen::kNoTimeout);
  // A show-only call returns kKeyOrdinary, which isKeyCode accepts, so the wait is tested too;
  // otherwise selection would be overwritten although nobody chose anything.
  if (prepared.wait && selection != nullptr && isKeyCode(outcome.code)) *selection = outcome.selection;
  return outcome.code;
}

uint32_t KVXReceiveField(HWND, const char16_t* const* names, uint32_t timeout, uint32_t style, uint32_t flags,
                         uint32_t sizes, void*, char16_t* buffer) {
  // Names are read up to the number of open connections; a null entry
  // ends them early.
  std::vector<const char16_t*> given;
  const size_t open = connectionTable().select(0xFFFFFFFF).size();
  for (size_t i = 0; names != nullptr && i < open && names[i] != nullptr; ++i) given.push_back(names[i]);
  std::vector<std::u16string_view> views(given.begin(), given.end());
  // The receives get the same timeout as the field's wait. Without names nothing is armed, and the
  // cancel mask is 0, which cancelReceives ignores.
  return receiveField(
      timeout, style, flags, sizes, nullptr, buffer,
      [&](HWND field) {
        if (!given.empty()) {
          (void)KVXReceiveInput(field, static_cast<uint32_t>(given.size()), given.data(), receiveTimeout(timeout),
                                nullptr);
        }
      },
      [&] { cancelReceives(given.empty() ? 0 : connectionTable().maskOfNames(views)); });
}

uint32_t KVXReceiveFieldEx(HWND, uint32_t connIds, uint32_t timeout, uint32_t style, uint32_t flags,
                           uint32_t sizes, uint32_t* connId, char16_t* buffer) {
  return receiveField(
      timeout, style, flags, sizes, connId, buffer,
      [&](HWND field) {
        // Armed without a timeout of their own: the field's wait keeps the time, and the cancel
        // step ends whatever is still pending afterwards.
        if (connIds != 0) (void)KVXReceiveInputEx(field, connIds, kvx::devapi::kNoTimeout, nullptr);
      },
      [&] { cancelReceives(connIds); });
}

uint32_t KVXGetch(HWND, uint32_t* key, uint32_t timeout) {
  Prepared prepared;
  if (!uiThreadStarted()) return kNoScreen;
  (void)runOnUiThread([&] {
    Screen* screen = Screen::current();
    if (screen == nullptr) return;
    ScreenItem* reader = screen->itemAtCursor(ItemKind::KeyReader);
    if (reader == nullptr) reader = &screen->addKeyReader();
    screen->focus(*reader);
    prepared.wait = screen->startWait(*reader);
  });
  const WaitOutcome outcome = waitFor(prepared, timeout);
  if (prepared.wait) {
    // The key reader lives only for its call.
    (void)runOnUiThread([&] {
      Screen* screen = Screen::current();
      if (screen == nullptr) return;
      // Comparing the waits makes sure that only this call's reader is removed; if another call
      // has started its own wait on the reader, it stays.
      if (ScreenItem* reader = screen->itemAtCursor(ItemKind::KeyReader); reader != nullptr && reader->wait == prepared.wait) {
        screen->removeItem(*reader, kNoScreen);
      }
    });
  }
  // Written only when a key ended the wait; after a timeout the caller's value stays.
  if (key != nullptr && isKeyCode(outcome.code)) *key = outcome.virtualKey;
  return outcome.code;
}

}  // extern "C"
