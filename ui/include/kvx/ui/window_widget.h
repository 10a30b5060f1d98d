// Tying a window to the Qt widget that shows it.
//
// Code written against windows (controls, the device API's input message)
// talks to an HWND; Qt shows a QWidget. A tie joins the two for life:
//   - each can be found from the other;
//   - destroying the widget destroys the window (its procedure gets
//     WM_DESTROY and WM_NCDESTROY while the widget is going);
//   - destroying the window lets the widget go: at WM_DESTROY the tie
//     hands the widget to deleteLater(), so the tie owns the widget.
// The tie watches the window by subclassing it: messages still reach the
// procedure it had, and later subclassing on top of the tie works.
//
// Window, widget and caller must share one thread, the one that owns the
// window and runs the widget's event loop.
#pragma once

#include "kvx/platform/export.h"
#include "kvx/platform/window_types.h"

class QWidget;

namespace kvx::ui {

// Ties `window` and `widget`. False (and nothing changes) when the window
// is dead, either is on another thread, or either is already tied.
KVX_EXPORT bool tieWindowToWidget(platform::HWND window, QWidget* widget);

// The widget tied to `window`, nullptr when none (or the window is dead).
KVX_EXPORT QWidget* widgetForWindow(platform::HWND window);
// The window tied to `widget`, nullptr when none.
KVX_EXPORT platform::HWND windowForWidget(const QWidget* widget);

// A plain window of the calling thread tied to `widget`, for code that
// works inside a window where the widget is (a property page activated in
// a frame's tab). Null when the widget is already tied or lives on another
// thread. The tie owns both from then on.
[[nodiscard]] KVX_EXPORT platform::HWND createWindowForWidget(QWidget* widget);

}  // namespace kvx::ui
