/*
 * Writes a BER length field: one byte up to 127, otherwise a count byte and the length big-endian,
 * so 300 becomes 82 01 2C.
 */
#include "ber_length.h"

namespace kvx::snmp::ber {

unsigned char* writeLength(unsigned char* out, size_t length) {
  size_t size = lengthFieldSize(length);
  if (size == 1) {
    *out++ = static_cast<unsigned char>(length);
    return out;
  }
  size_t bytes = size - 1;
  *out++ = static_cast<unsigned char>(0x80 | bytes);
  for (size_t i = bytes; i-- > 0;) *out++ = static_cast<unsigned char>(length >> (8 * i));
  return out;
}

}  // namespace kvx::snmp::ber
