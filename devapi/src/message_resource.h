// The device's message-resource library: named by "DLLPath" under
// HKLM\Software\Velmora\MsgResource (at most 520 bytes), and loaded only
// when it is a trusted file.
#pragma once

#include "kvx/platform/message_format.h"

namespace kvx::devapi {

// Reads the registry value and loads the library it names; an empty
// library when the value can't be read, the file is not trusted or the
// load fails (the reason goes to the debug output).
[[nodiscard]] platform::MessageLibrary loadMessageResource();

}  // namespace kvx::devapi
