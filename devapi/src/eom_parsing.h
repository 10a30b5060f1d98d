// Cutting received bytes into messages by the connection's EOM method.
//
// The parser works on the receive state of an input record: its raw buffer
// (2048 bytes; rawConsumed..rawCount is what is not yet delivered), the
// count of further complete messages already in it, and the data field
// that receives the message. No allocation: everything is in the record.
//
//   0    every chunk is one message; the raw buffer is not used
//   1, 2 a message ends before character 1 (method 2: the pair 1, 2);
//        a pair split across two chunks is found as well
//   3, 4 a 16-bit length prefix (little- or big-endian) counts the bytes
//        that follow it
//
// The caller holds the record's state lock.
#pragma once

#include <cstdint>
#include <span>

#include "kvx/devapi/input_record.h"

namespace kvx::devapi {

struct ParseResult {
  bool message = false;  // a message is in the data field
  uint32_t detail = 0;   // otherwise why not: kMessageIncomplete or kRawBufferOverflow
};

// Takes in a chunk just read and delivers the first message it completes.
ParseResult parseChunk(InputRecord& record, std::span<const uint8_t> chunk);
// Delivers the next complete message already buffered
// (record.bufferedMessages > 0), reading nothing new.
ParseResult takeBufferedMessage(InputRecord& record);

// Places `bytes` in the data field, converted from the ANSI code page.
void storeMessage(InputRecord& record, std::span<const uint8_t> bytes);

}  // namespace kvx::devapi
