// The states of a mailbox object.
#pragma once

#include <cstdint>

namespace kvx::ipc::state {

inline constexpr int32_t kNotConnected = 0;
inline constexpr int32_t kWriter = 1;  // opened
inline constexpr int32_t kOwner = 2;   // created

}  // namespace kvx::ipc::state
