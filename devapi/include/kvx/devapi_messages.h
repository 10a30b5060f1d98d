// The device API's message functions: status codes turned into text.
//
// Texts come from the device's message-resource library, whose absolute
// path is the string value "DLLPath" under
// HKEY_LOCAL_MACHINE\Software\Velmora\MsgResource, or else from the
// platform's own messages (its error numbers). The library is loaded on
// first use and kept; when it can't be read or loaded, the next call tries
// again. It is loaded only when it is a file the device trusts
// (kvx/platform/trusted_file.h). Its texts have inserts %1...%99; the
// values come from an array of pointer-sized values (useArgumentArray
// nonzero: `arguments` points to as many as the message's highest insert)
// or from a va_list (`arguments` is a va_list*, or null for none).
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"

namespace kvx::devapi {

// The size, in UTF-16 units with the terminator, of a message text.
inline constexpr uint32_t kMessageTextCapacity = 1024;

}  // namespace kvx::devapi

extern "C" {

// Writes the text of `code` into `text`, which must hold kMessageTextCapacity
// units: at most 1023 characters and a terminator (a longer text is cut).
// Returns kSuccess with a text; without one kMessageLibraryUnavailable when
// the library can't be read or loaded, else kNoMessageText
// (kvx/devapi/message_status.h), and `text` is left as it was.
KVX_EXPORT uint32_t KVXMessageWithoutDisplay(uint32_t code, const void* arguments, int32_t useArgumentArray,
                                             char16_t* text);


// Shows the text of `code` in a modal message box with an OK button, its
// caption "Success", "Information", "Warning" or "Error" after the code's
// severity, and returns the box's result (1 when closed with OK, 0 when no
// box can be shown: no user interface in this build). Without a text the
// box says "Unable to load MessageResource.DLL!" (no usable library) or
// "Unable to get message string for message: 0x…" (no text for the code),
// captioned "Error". Blocks until the box is closed; not to be called from
// the screen's own thread.
KVX_EXPORT int32_t KVXMessage(uint32_t code, const void* arguments, int32_t useArgumentArray);

}  // extern "C"
