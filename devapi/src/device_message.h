// The text of a status code for the message functions: the device's
// message-resource library (loaded on first use, kept, tried again after a
// failed load), else the platform's own messages. Both exports build on
// formatDeviceMessage: the one without display copies the text, the one with
// a message box adds the caption and the box.
#pragma once

#include <cstdint>
#include <string>

namespace kvx::devapi {

struct DeviceMessage {
  // kSuccess with a text; kMessageLibraryUnavailable or kNoMessageText
  // without one.
  uint32_t status = 0;
  // The formatted text, at most kMessageTextCapacity - 1 characters.
  std::u16string text;
  // Whether the message-resource library could be read and loaded.
  bool libraryLoaded = false;
};

// `arguments` as the exports take it: an array of pointer-sized values when
// `useArgumentArray`, else a va_list* (or null).
[[nodiscard]] DeviceMessage formatDeviceMessage(uint32_t code, const void* arguments, bool useArgumentArray);

// Unloads the library so that the next call reads "DLLPath" again. Only for
// when nothing formats at the same time (tests between device instances).
void forgetDeviceMessageLibrary();

}  // namespace kvx::devapi
