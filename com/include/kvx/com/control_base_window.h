// ControlWindow: the window a control owns, for the messages it sends
// itself (a worker thread posting "read complete" to the control's thread)
// and, for a control that shows something, its place inside the host's
// window during in-place activation.
//
// The window is created on the calling thread, which must be the control's
// (the window layer hands every message for it to that thread). With a
// parent it is that window's child; without, it is a hidden top-level
// window that only receives messages. Every message goes to the handler
// first; what it declines (by returning std::nullopt) gets the window
// layer's default treatment. The handler is never called after destroy()
// returns or the ControlWindow is gone.
#pragma once

#include <functional>
#include <optional>

#include "kvx/platform/export.h"
#include "kvx/platform/window_types.h"

namespace kvx::com {

class KVX_EXPORT ControlWindow {
public:
  using Handler = std::function<std::optional<platform::LRESULT>(uint32_t message, platform::WPARAM wParam,
                                                                   platform::LPARAM lParam)>;

  ControlWindow() = default;
  ControlWindow(const ControlWindow&) = delete;
  ControlWindow& operator=(const ControlWindow&) = delete;
  ~ControlWindow();

  // Creates the window (destroying one this object held before). False
  // with the window layer's error number in *error when it cannot.
  bool create(platform::HWND parent, Handler handler, uint32_t* error = nullptr);
  void destroy();

  platform::HWND handle() const { return window_; }
  explicit operator bool() const { return window_ != nullptr; }

private:
  static platform::LRESULT procedure(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                     platform::LPARAM lParam);

  platform::HWND window_ = nullptr;
  Handler handler_;
};

}  // namespace kvx::com
