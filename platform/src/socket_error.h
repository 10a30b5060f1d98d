// The socket error of the socket call that just failed, for the platform's
// socket modules.
#pragma once

#include <cerrno>
#include <cstdint>

#include "kvx/platform/platform_error.h"

namespace kvx::platform {

inline uint32_t lastSocketError() { return socketErrorFromErrno(errno); }

}  // namespace kvx::platform
