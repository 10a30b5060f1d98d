// The character screen of the process, on the UI thread.
//
// One Screen at a time (current()). It owns the main window (window class
// and title "ZaredIda", a QWidget tied to that window), the base font and
// the cell size it gives, the cursor, the 16 style fonts and the items with
// their controls. Every member is used on the UI thread only; the exports
// reach it through runOnUiThread and wait on an item's ScreenWait outside.
//
// Controls are children of a canvas inside a scroll area. An item that
// ends below the client area for the first time since the last clear adds
// a vertical scroll bar (narrowing controls that then reach past the right
// edge); the canvas then grows to the lowest row placed.
#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvx/platform/window_types.h"
#include "screen_keys.h"
#include "screen_wait.h"

class QScrollArea;

namespace kvx::ui {
class QueuePump;
}

namespace kvx::devapi::screen {

class KeyHandler;

struct ScreenItem {
  int32_t column = 0;
  int32_t row = 0;
  ItemKind kind = ItemKind::Text;
  size_t textLength = 0;  // texts: part of the item's identity
  QPointer<QWidget> control;
  platform::HWND window = nullptr;  // fields: where connections deliver the input message
  uint16_t maxLength = 0;
  uint32_t style = 0;
  uint32_t flags = 0;
  std::shared_ptr<ScreenWait> wait;  // the call waiting on the item, if any
  bool shiftPending = false;  // key reader: a Shift press not yet reported
};

class Screen {
public:
  // The screen, null when there is none.
  static Screen* current();
  // Makes the screen unless one exists; returns the current one.
  static Screen& create(std::u16string_view face, int32_t height);
  // Ends every wait with `code` and destroys the screen and its window.
  static void destroyCurrent(uint32_t code);

  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  platform::HWND handle() const { return handle_; }
  QWidget* window() const { return window_; }
  int columnWidth() const { return columnWidth_; }
  int rowHeight() const { return rowHeight_; }

  // Removes every item (ending their waits with `code`), homes the
  // cursor and drops the scroll bar.
  void clear(uint32_t code);

  void setCursor(int32_t column, int32_t row);
  int32_t cursorColumn() const { return cursorColumn_; }
  int32_t cursorRow() const { return cursorRow_; }

  // Texts: replaces a text of the same length at the cursor, or adds one;
  // the cursor moves behind it.
  void puts(std::u16string_view text, uint32_t style);

  // The item of `kind` at the cursor (at (0, 0) for the key reader), or
  // null.
  ScreenItem* itemAtCursor(ItemKind kind);
  ScreenItem& addField(uint32_t style, uint32_t flags, uint16_t maxLength, uint16_t displayWidth);
  ScreenItem& addButton(std::u16string_view label, uint32_t style);
  ScreenItem& addList(const std::vector<std::u16string>& lines, int32_t rows);
  ScreenItem& addKeyReader();
  void removeItem(const ScreenItem& item, uint32_t code);

  // A list's lines, refreshed when the caller gives others at its place.
  void setListLines(ScreenItem& item, const std::vector<std::u16string>& lines);
  // A field's per-call settings: flags, read-only, case, maximum length.
  void applyFieldFlags(ScreenItem& item, uint32_t flags, uint16_t maxLength);
  void clearField(ScreenItem& item);

  void focus(ScreenItem& item);
  void scrollIntoView(ScreenItem& item);
  void scrollRows(int rows);

  // A new wait on `item`, replacing an ended one.
  std::shared_ptr<ScreenWait> startWait(ScreenItem& item);
  // Whether some item has a call waiting on it.
  bool waiting() const;

  // Key handling: a control reported `code`; the item's wait ends when its
  // flags accept it.
  void report(ScreenItem& item, uint32_t code);
  void keyReaderKey(ScreenItem& item, int qtKey);
  // The input message of a connection, delivered to a field's window.
  void deliverInput(platform::HWND window, uintptr_t wParam, intptr_t lParam);

  ScreenItem* itemForControl(const QObject* control);

private:
  Screen(std::u16string_view face, int32_t height);

  QFont styleFont(uint32_t style);
  ScreenItem& addItem(ItemKind kind, QWidget* control, int widthCells, int heightRows);
  void place(QWidget* control, int32_t column, int32_t row, int widthCells, int heightRows);
  void noteLowestRow(int32_t row);
  void narrowControls();
  int clientWidth() const;
  void discard(ScreenItem& item, uint32_t code);

  platform::HWND handle_ = nullptr;
  std::unique_ptr<ui::QueuePump> pump_;
  QPointer<QWidget> window_;
  QScrollArea* area_ = nullptr;
  QWidget* canvas_ = nullptr;
  KeyHandler* keyHandler_ = nullptr;

  QFont baseFont_;
  int columnWidth_ = 8;
  int rowHeight_ = 17;
  std::array<std::optional<QFont>, 16> styleFonts_;

  int32_t cursorColumn_ = 0;
  int32_t cursorRow_ = 0;
  int32_t lowestRow_ = 0;
  bool scrollBarAdded_ = false;

  std::vector<std::unique_ptr<ScreenItem>> items_;
};

}  // namespace kvx::devapi::screen
