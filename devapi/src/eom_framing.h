// Framing an outgoing message by the connection's EOM method:
//   0  the bytes as they are
//   1  bytes + character 1
//   2  bytes + character 1 + character 2
//   3  2-byte length, low byte first, then the bytes
//   4  2-byte length, high byte first, then the bytes
// Characters become bytes of the device's ANSI code page, one each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kvx/devapi/input_record.h"

namespace kvx::devapi {

inline constexpr size_t kMaxFramedBytes = 2048;

struct FramedMessage {
  std::array<uint8_t, kMaxFramedBytes> bytes;
  size_t length = 0;
};

struct EomSetting {
  uint32_t method = 0;
  uint8_t eom1 = 0;
  uint8_t eom2 = 0;
};

// Frames `text`; kSuccess, or kMessageTooLong when the text has more than
// 2048 characters or the framed message more than 2048 bytes.
[[nodiscard]] uint32_t frameMessage(std::u16string_view text, const EomSetting& eom, FramedMessage* framed);

}  // namespace kvx::devapi
