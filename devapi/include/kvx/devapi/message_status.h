// Results of the device API's message functions (facility 0x191).
#pragma once

#include <cstdint>

namespace kvx::status::devapi {

// The message library and the platform have no text for the code.
inline constexpr uint32_t kNoMessageText = 0xC1910010;
// The message library can't be used: the registry names none, or it can't be
// loaded, or it is not a file the device trusts.
inline constexpr uint32_t kMessageLibraryUnavailable = 0xC1910013;

}  // namespace kvx::status::devapi
