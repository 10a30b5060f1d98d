#include "window_delivery.h"

#include "kvx/devapi.h"
#include "kvx/platform/message_queue.h"

namespace kvx::devapi {

void sendInputMessage(platform::HWND window, ConnectionRecord& record, bool success, uint32_t detail) {
  const platform::WPARAM wParam = success ? status::devapi::kSuccess : status::devapi::kFailed;
  const platform::LPARAM lParam =
      success ? reinterpret_cast<platform::LPARAM>(&record.input) : static_cast<platform::LPARAM>(detail);
  // A window that is gone has nobody to tell; the send returns at once.
  platform::sendMessage(window, kInputMessage, wParam, lParam);
}

}  // namespace kvx::devapi
