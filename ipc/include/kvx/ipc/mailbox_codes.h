// Status codes the mailbox raises (facility 0x197, severity error).
//
// The mailbox returns expected outcomes as kvx_IPC::Status values; misuse
// and platform failures are raised with these codes as kvx::StatusException,
// non-continuable, and the library never catches them itself. Codes marked
// "+ error" carry the platform error number as their one parameter.
#pragma once

#include <cstdint>

namespace kvx::status::mailbox {

inline constexpr uint32_t kEventCreateFailed = 0xC1970001;   // + error
inline constexpr uint32_t kEventSetFailed = 0xC1970002;      // + error
inline constexpr uint32_t kEventResetFailed = 0xC1970003;    // + error
inline constexpr uint32_t kWaitFailed = 0xC1970004;          // + error: a wait on the event or the mutex
inline constexpr uint32_t kMutexCreateFailed = 0xC1970005;   // + error
inline constexpr uint32_t kMutexReleaseFailed = 0xC1970006;  // + error
inline constexpr uint32_t kWidenNameFailed = 0xC1970008;     // + error
inline constexpr uint32_t kSectionCreateFailed = 0xC1970009; // + error
inline constexpr uint32_t kSectionMapFailed = 0xC197000A;
inline constexpr uint32_t kInvalidState = 0xC197000B;        // not allowed in the object's state
inline constexpr uint32_t kInvalidLength = 0xC197000C;       // a length or limit below 1
inline constexpr uint32_t kInvalidPointer = 0xC197000D;      // name, data or bytes-read missing
inline constexpr uint32_t kRingFailure = 0xC197000E;         // the message ring is unusable
inline constexpr uint32_t kBufferTooSmall = 0xC197000F;      // the message was discarded
inline constexpr uint32_t kTooBig = 0xC1970010;              // a name or a message too long

}  // namespace kvx::status::mailbox
