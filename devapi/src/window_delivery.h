// Window mode: the input message, sent to the notification window.
//
// wParam is kSuccess or kFailed. On success lParam is the address of the
// connection's input record, valid until the next receive on it or its
// close; on failure lParam is the detail code. The message is sent, so the
// receive thread waits until the window procedure returns; the procedure
// may arm the next receive from inside.
#pragma once

#include <cstdint>

#include "connection_record.h"
#include "kvx/platform/window_types.h"

namespace kvx::devapi {

void sendInputMessage(platform::HWND window, ConnectionRecord& record, bool success, uint32_t detail);

}  // namespace kvx::devapi
