/*
 * Turns a status code into text with one library object shared by the whole process. Each call
 * takes the lock, loads the library if none is held, formats into a local buffer and copies the
 * text out. A failed load leaves the object empty, so this call still formats without it and the
 * next one tries the load again.
 */
#include "device_message.h"

#include <array>
#include <mutex>

#include "kvx/devapi/message_status.h"
#include "kvx/devapi/status.h"
#include "kvx/devapi_messages.h"
#include "message_resource.h"

namespace kvx::devapi {
namespace {

// One library per process. The lock covers loading and formatting, so a
// library is never replaced while a text of it is being read.
std::mutex& resourceLock() {
  static std::mutex lock;
  return lock;
}

// Use the returned reference only while holding resourceLock(), as it is the shared object itself.
platform::MessageLibrary& resource() {
  static platform::MessageLibrary library;
  return library;
}

// The pointer carries no type, so useArgumentArray must match what the caller really passed.
platform::MessageInserts insertsOf(const void* arguments, bool useArgumentArray) {
  if (!arguments) return platform::MessageInserts::none();
  if (useArgumentArray) return platform::MessageInserts::fromArray(static_cast<const uintptr_t*>(arguments));
  return platform::MessageInserts::fromVaList(static_cast<va_list*>(const_cast<void*>(arguments)));
}

}  // namespace

DeviceMessage formatDeviceMessage(uint32_t code, const void* arguments, bool useArgumentArray) {
  std::lock_guard<std::mutex> hold(resourceLock());
  platform::MessageLibrary& library = resource();
  if (!library) library = loadMessageResource();

  DeviceMessage message;
  message.libraryLoaded = static_cast<bool>(library);
  std::array<char16_t, kMessageTextCapacity> text{};
  const std::optional<platform::FormattedText> formatted =
      platform::formatMessage(&library, code, insertsOf(arguments, useArgumentArray), text);
  if (!formatted) {
    message.status = message.libraryLoaded ? status::devapi::kNoMessageText : status::devapi::kMessageLibraryUnavailable;
    return message;
  }
  message.status = status::devapi::kSuccess;
  // Copies by the returned length, not up to a first zero.
  message.text.assign(text.data(), formatted->length);
  return message;
}

void forgetDeviceMessageLibrary() {
  std::lock_guard<std::mutex> hold(resourceLock());
  resource() = platform::MessageLibrary();
}

}  // namespace kvx::devapi
