// BER length fields as this codec writes them: the short form up to 127,
// then 0x81, 0x82 (and, past 65535, 0x83 and 0x84) followed by the length
// big-endian in as few bytes as it needs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvx::snmp::ber {

constexpr size_t lengthFieldSize(size_t length) {
  if (length <= 0x7F) return 1;
  if (length <= 0xFF) return 2;
  if (length <= 0xFFFF) return 3;
  if (length <= 0xFFFFFF) return 4;
  return 5;
}

// The size of a whole element with content of the given length.
constexpr size_t elementSize(size_t contentLength) { return 1 + lengthFieldSize(contentLength) + contentLength; }

// Writes the length field at out and returns the position after it.
inline unsigned char* writeLength(unsigned char* out, size_t length) {
  if (length <= 0x7F) {
    *out++ = static_cast<unsigned char>(length);
    return out;
  }
  size_t bytes = lengthFieldSize(length) - 1;
  *out++ = static_cast<unsigned char>(0x80 | bytes);
  for (size_t i = bytes; i-- > 0;) *out++ = static_cast<unsigned char>(length >> (8 * i));
  return out;
}

}  // namespace kvx::snmp::ber
