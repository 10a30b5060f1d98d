#include "kvx/com/control_base_window.h"

#include <mutex>

#include "kvx/platform/window.h"

namespace kvx::com {
namespace {

namespace kp = kvx::platform;

constexpr char16_t kClassName[] = u"KvxControlWindow";
constexpr uint32_t kChildStyle = 0x40000000;  // WS_CHILD
constexpr uint32_t kClassExists = 1410;

// One class for all control windows of the process, registered on first
// use. Registration is process-wide, so another registration of the same
// name (a second copy of this library) is as good as ours.
bool registerControlClass(kp::WNDPROC procedure, uint32_t* error) {
  static std::once_flag once;
  static uint32_t failure = 0;
  std::call_once(once, [&] {
    kp::WNDCLASS windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = kClassName;
    uint32_t code = 0;
    if (kp::registerClass(windowClass, &code) == 0 && code != kClassExists) failure = code;
  });
  if (failure && error) *error = failure;
  return failure == 0;
}

}  // namespace

ControlWindow::~ControlWindow() { destroy(); }

bool ControlWindow::create(kp::HWND parent, Handler handler, uint32_t* error) {
  destroy();
  if (!registerControlClass(&ControlWindow::procedure, error)) return false;
  handler_ = std::move(handler);
  kp::HWND made = kp::createWindowEx(0, kClassName, u"", parent ? kChildStyle : 0, parent, this, error);
  if (!made) {
    handler_ = nullptr;
    return false;
  }
  window_ = made;
  return true;
}

void ControlWindow::destroy() {
  kp::HWND window = window_;
  if (!window) return;
  // Detach first: WM_DESTROY and later messages no longer reach the handler.
  kp::setWindowLongPtr(window, kp::GWLP_USERDATA, 0);
  window_ = nullptr;
  kp::destroyWindow(window);
  handler_ = nullptr;
}

kp::LRESULT ControlWindow::procedure(kp::HWND window, uint32_t message, kp::WPARAM wParam, kp::LPARAM lParam) {
  if (message == kp::WM_NCCREATE) {
    auto* create = reinterpret_cast<const kp::CREATESTRUCT*>(lParam);
    kp::setWindowLongPtr(window, kp::GWLP_USERDATA, reinterpret_cast<intptr_t>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<ControlWindow*>(kp::getWindowLongPtr(window, kp::GWLP_USERDATA));
  if (self && self->handler_) {
    if (std::optional<kp::LRESULT> handled = self->handler_(message, wParam, lParam)) return *handled;
  }
  return kp::defWindowProc(window, message, wParam, lParam);
}

}  // namespace kvx::com
