#include "screen_key_handler.h"

#include <QKeyEvent>
#include <QWidget>

#include "kvx/devapi/screen.h"
#include "screen_window.h"

namespace kvx::devapi::screen {

namespace {

// Scrolling keys are the screen's own; Up, Down and the function keys go
// on to the control after the report, so a list still moves its
// selection when they do not end the wait.
bool controlKeepsKey(uint32_t code) {
  return code == kKeyUp || code == kKeyDown || (code >= kKeyF1 && code <= kKeyF10);
}

}  // namespace

bool KeyHandler::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && watched == static_cast<QObject*>(screen_.window())) {
    event->ignore();
    return true;
  }
  if (event->type() != QEvent::KeyPress) return false;
  ScreenItem* item = screen_.itemForControl(watched);
  if (item == nullptr) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (item->kind == ItemKind::KeyReader) {
    screen_.keyReaderKey(*item, key->key());
    return true;
  }
  const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
  if (shift && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
    screen_.scrollRows(key->key() == Qt::Key_Up ? -2 : 2);
    return true;
  }
  const std::optional<uint32_t> code = controlKeyCode(key->key(), shift, item->kind);
  if (!code) return false;
  screen_.report(*item, *code);
  return !controlKeepsKey(*code);
}

}  // namespace kvx::devapi::screen
