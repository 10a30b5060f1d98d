// The exported message function without display.
#include <algorithm>

#include "device_message.h"
#include "kvx/devapi/status.h"
#include "kvx/devapi_messages.h"

// A null `text` asks for the status alone. Otherwise it needs room for kMessageTextCapacity
// characters, terminator included, as no size is passed. On failure it is left unwritten.
extern "C" uint32_t KVXMessageWithoutDisplay(uint32_t code, const void* arguments, int32_t useArgumentArray,
                                             char16_t* text) {
  const kvx::devapi::DeviceMessage message = kvx::devapi::formatDeviceMessage(code, arguments, useArgumentArray != 0);
  if (message.status == kvx::status::devapi::kSuccess && text)
    *std::copy(message.text.begin(), message.text.end(), text) = u'\0';
  return message.status;
}
