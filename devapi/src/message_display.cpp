// The exported message function with display: the text of a code, or what
// went wrong looking it up, in a message box whose caption says how severe
// the code is.
#include <cstdio>
#include <string>

#include "device_message.h"
#include "kvx/devapi/message_status.h"
#include "kvx/devapi/status.h"
#include "kvx/devapi_messages.h"
#include "kvx/status_codes.h"
#include "message_box.h"

namespace kvx::devapi {
namespace {

std::u16string_view captionFor(uint32_t code) {
  switch (kvx::severity(code)) {
    case kvx::Severity::Success: return u"Success";
    case kvx::Severity::Informational: return u"Information";
    case kvx::Severity::Warning: return u"Warning";
    case kvx::Severity::Error: break;
  }
  return u"Error";
}

std::u16string missingTextFor(uint32_t code) {
  char text[64];
  std::snprintf(text, sizeof text, "Unable to get message string for message: 0x%08x", code);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace
}  // namespace kvx::devapi

extern "C" int32_t KVXMessage(uint32_t code, const void* arguments, int32_t useArgumentArray) {
  namespace d = kvx::devapi;
  const d::DeviceMessage message = d::formatDeviceMessage(code, arguments, useArgumentArray != 0);
  if (message.status == kvx::status::devapi::kSuccess) return d::showMessageBox(d::captionFor(code), message.text);
  if (message.status == kvx::status::devapi::kMessageLibraryUnavailable)
    return d::showMessageBox(u"Error", u"Unable to load MessageResource.DLL!");
  return d::showMessageBox(u"Error", d::missingTextFor(code));
}
