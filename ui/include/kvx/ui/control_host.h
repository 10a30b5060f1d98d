// Hosting a control in place inside a Qt widget.
//
//   QWidget window;
//   ControlHost host(&window);
//   if (SUCCEEDED(host.activate(control, QRect(0, 0, 240, 80)))) ...
//   host.close();
//
// The host gives the widget a window of its own (tied to it, so the
// widget's end is the window's end), stands as the control's client site
// and in-place site, and activates the control in place at a rectangle of
// the widget: the control's window becomes a child of the host's window.
// close() deactivates the control in place, closes it and takes the site
// back; the destructor does the same. Close the host before the widget
// goes. Widget, host and control share one thread, the Qt thread.
#pragma once

#include <QRect>

#include "kvx/com/com_ptr.h"
#include "kvx/com/ole_control_interfaces.h"
#include "kvx/platform/export.h"
#include "kvx/platform/window_types.h"

class QWidget;

namespace kvx::ui {

class KVX_EXPORT ControlHost {
public:
  explicit ControlHost(QWidget* widget);
  ~ControlHost();
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  // Sets the site and activates `control` (which must answer IOleObject)
  // in place. E_UNEXPECTED when a control is already hosted or the host
  // has no window; otherwise what the control answered.
  com::HRESULT activate(com::IUnknown* control, const QRect& area);
  // S_FALSE when nothing was hosted.
  com::HRESULT close();

  bool active() const { return static_cast<bool>(object_); }
  platform::HWND hostWindow() const { return window_; }
  // The control's own window while it is active in place; nullptr when it
  // has none.
  platform::HWND controlWindow() const;

private:
  class Site;

  QWidget* widget_;
  platform::HWND window_ = nullptr;
  com::ComPtr<Site> site_;
  com::ComPtr<com::IOleObject> object_;
};

}  // namespace kvx::ui
