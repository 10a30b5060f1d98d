/*
 * Keeps the ties between windows and widgets in two maps under one mutex, one keyed by window and
 * one by widget. Tying puts tiedWindowProc in front of the window's procedure and listens for the
 * widget's destruction, so either side can end the tie. The widget's entry goes first, at
 * WM_DESTROY or when the widget is destroyed; the window's entry stays until WM_NCDESTROY, because
 * messages until then still need the previous procedure.
 */
#include "kvx/ui/window_widget.h"

#include <QPointer>
#include <QThread>
#include <QWidget>
#include <mutex>
#include <unordered_map>

#include "kvx/platform/thread.h"
#include "kvx/platform/window.h"

namespace kvx::ui {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

namespace {

struct Tie {
  QPointer<QWidget> widget;
  // A plain address, since the QPointer turns null while the widget is being destroyed and could
  // no longer serve to find the entry.
  const QWidget* widgetKey = nullptr;  // the widget's key in byWidget, while tied
  platform::WNDPROC previous = nullptr;
  QMetaObject::Connection widgetDestroyed;
};

// Ties of every thread; each thread only ever touches its own.
struct Ties {
  std::mutex mutex;
  std::unordered_map<HWND, Tie> byWindow;
  std::unordered_map<const QWidget*, HWND> byWidget;
};

Ties& ties() {
  // Allocated and not freed, so the maps remain usable while static objects are destroyed at exit.
  static auto* instance = new Ties;
  return *instance;
}

// Forgets the widget side of a tie; the widget, if still there, is
// returned for the caller to deal with.
QPointer<QWidget> releaseWidgetLocked(Ties& t, Tie& tie) {
  // The caller holds the mutex. A second call for the same tie is harmless: the connection is
  // already gone, the null key matches no entry, and null is returned.
  QPointer<QWidget> widget = tie.widget;
  QObject::disconnect(tie.widgetDestroyed);
  t.byWidget.erase(tie.widgetKey);
  tie.widget = nullptr;
  tie.widgetKey = nullptr;
  return widget;
}

LRESULT tiedWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  Ties& t = ties();
  platform::WNDPROC previous = nullptr;
  QPointer<QWidget> released;
  {
    std::lock_guard lock(t.mutex);
    auto found = t.byWindow.find(window);
    if (found == t.byWindow.end()) return platform::defWindowProc(window, message, wParam, lParam);
    previous = found->second.previous;
    if (message == platform::WM_DESTROY) released = releaseWidgetLocked(t, found->second);
  }
  // Later: the procedure may still be in the widget's code.
  if (released) released->deleteLater();
  // Called without the lock, because the procedure may look up ties itself and the mutex is not
  // recursive.
  LRESULT result = platform::callWindowProc(previous, window, message, wParam, lParam);
  // The last message a window gets, so the entry is dropped after the previous procedure has
  // handled it.
  if (message == platform::WM_NCDESTROY) {
    std::lock_guard lock(t.mutex);
    t.byWindow.erase(window);
  }
  return result;
}

// The widget is going: the window goes with it, unless it is already.
void onWidgetDestroyed(HWND window) {
  {
    Ties& t = ties();
    std::lock_guard lock(t.mutex);
    auto found = t.byWindow.find(window);
    if (found == t.byWindow.end()) return;
    releaseWidgetLocked(t, found->second);
  }
  // Runs after the lock is released, as destroyWindow sends WM_DESTROY to tiedWindowProc, which
  // takes it again. The widget side is already forgotten by then, so no deleteLater is called on a
  // widget that is being destroyed.
  if (platform::isWindow(window)) platform::destroyWindow(window);
}

}  // namespace

bool tieWindowToWidget(HWND window, QWidget* widget) {
  if (widget == nullptr || widget->thread() != QThread::currentThread()) return false;
  if (platform::getWindowThreadProcessId(window) != platform::currentThreadId()) return false;
  Ties& t = ties();
  std::lock_guard lock(t.mutex);
  if (t.byWindow.count(window) != 0 || t.byWidget.count(widget) != 0) return false;
  auto previous = reinterpret_cast<platform::WNDPROC>(
      platform::setWindowLongPtr(window, platform::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&tiedWindowProc)));
  // Checked before either map is touched, so a refused subclassing leaves no half-made tie.
  if (previous == nullptr) return false;
  Tie& tie = t.byWindow[window];
  tie.widget = widget;
  tie.widgetKey = widget;
  tie.previous = previous;
  // Captures the handle and not the Tie, which is looked up afresh when the widget goes.
  tie.widgetDestroyed = QObject::connect(widget, &QObject::destroyed, [window] { onWidgetDestroyed(window); });
  t.byWidget[widget] = window;
  return true;
}

QWidget* widgetForWindow(HWND window) {
  Ties& t = ties();
  std::lock_guard lock(t.mutex);
  auto found = t.byWindow.find(window);
  return found == t.byWindow.end() ? nullptr : found->second.widget.data();
}

HWND windowForWidget(const QWidget* widget) {
  Ties& t = ties();
  std::lock_guard lock(t.mutex);
  auto found = t.byWidget.find(widget);
  return found == t.byWidget.end() ? nullptr : found->second;
}

namespace {
constexpr char16_t kWidgetWindowClass[] = u"KvxWidgetWindow";
}  // namespace

HWND createWindowForWidget(QWidget* widget) {
  static const bool registered = [] {
    platform::WNDCLASS windowClass;
    windowClass.lpfnWndProc = &platform::defWindowProc;
    windowClass.lpszClassName = kWidgetWindowClass;
    uint32_t error = 0;
    return platform::registerClass(windowClass, &error) != 0;
  }();
  if (!registered || !widget) return nullptr;
  HWND window = platform::createWindowEx(0, kWidgetWindowClass, u"", 0, nullptr, nullptr);
  if (!window) return nullptr;
  // Without a tie nothing else would own the new window, so it is destroyed here; the widget is
  // left as it was.
  if (!tieWindowToWidget(window, widget)) {
    platform::destroyWindow(window);
    return nullptr;
  }
  return window;
}

}  // namespace kvx::ui
