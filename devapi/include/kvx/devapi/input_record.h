// The input record: what a receive hands to its caller, copied out to
// synchronous callers and passed by address to notification windows.
//
// The layout is a binary contract with applications (6344 bytes,
// little-endian, no padding): callers read the data, its length, the
// description, symbology and data type at fixed offsets. The remaining
// fields are the connection's receive state and come along with the copy.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kvx::devapi {

inline constexpr size_t kDescriptionCharacters = 80;  // 79 and a terminator
inline constexpr size_t kMaxDataCharacters = 2048;
inline constexpr size_t kRawBufferBytes = 2048;

struct InputRecord {
  uint32_t kind;                              // the origin code; 0 for UDP+
  char16_t description[kDescriptionCharacters];  // e.g. "TCPIP,10.0.0.2,9100"
  char16_t data[kMaxDataCharacters];          // the message, zero-terminated when shorter
  uint32_t dataLength;                        // in characters
  uint32_t eomMethod;                         // 0-4
  uint8_t eom1;
  uint8_t eom2;
  uint8_t unused[2];
  int32_t bufferedMessages;                   // further complete messages in raw
  uint8_t raw[kRawBufferBytes];               // bytes received and not yet delivered
  uint32_t rawConsumed;                       // where the next message starts in raw
  uint32_t rawCount;                          // bytes held in raw
  uint32_t symbology;                         // of the last label
  uint32_t dataType;                          // of the last label
  uint32_t connectionId;
};

static_assert(std::endian::native == std::endian::little, "the record is a little-endian layout");
static_assert(sizeof(InputRecord) == 6344);
static_assert(offsetof(InputRecord, kind) == 0);
static_assert(offsetof(InputRecord, description) == 4);
static_assert(offsetof(InputRecord, data) == 164);
static_assert(offsetof(InputRecord, dataLength) == 4260);
static_assert(offsetof(InputRecord, eomMethod) == 4264);
static_assert(offsetof(InputRecord, eom1) == 4268);
static_assert(offsetof(InputRecord, eom2) == 4269);
static_assert(offsetof(InputRecord, unused) == 4270);
static_assert(offsetof(InputRecord, bufferedMessages) == 4272);
static_assert(offsetof(InputRecord, raw) == 4276);
static_assert(offsetof(InputRecord, rawConsumed) == 6324);
static_assert(offsetof(InputRecord, rawCount) == 6328);
static_assert(offsetof(InputRecord, symbology) == 6332);
static_assert(offsetof(InputRecord, dataType) == 6336);
static_assert(offsetof(InputRecord, connectionId) == 6340);

}  // namespace kvx::devapi
