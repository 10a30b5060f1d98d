// The screen's key handler: an event filter on every control but texts
// that turns Tab, Shift+Tab, Enter, Esc, Up, Down and F1-F10 into reports
// to the screen, scrolls on Shift+Up and Shift+Down, feeds the key reader,
// and keeps the main window open when someone tries to close it (the
// application owns the screen's life).
#pragma once

#include <QObject>

namespace kvx::devapi::screen {

class Screen;

class KeyHandler : public QObject {
public:
  KeyHandler(Screen& screen, QObject* parent) : QObject(parent), screen_(screen) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  Screen& screen_;
};

}  // namespace kvx::devapi::screen
