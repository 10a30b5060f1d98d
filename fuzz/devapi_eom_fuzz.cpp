// The device API's cutting of received bytes into messages: the first
// bytes choose the EOM method and characters, the rest arrives as chunks
// of lengths the input also chooses, each taken in as a receive would
// (buffered messages first). The parser must stay inside the record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "eom_parsing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  auto record = std::make_unique<kvx::devapi::InputRecord>();
  record->eomMethod = data[0] % 5;
  record->eom1 = data[1];
  record->eom2 = data[2];
  size_t at = 3;
  while (at < size) {
    if (record->bufferedMessages > 0) {
      kvx::devapi::takeBufferedMessage(*record);
      continue;
    }
    const size_t chunk = 1 + data[at] * 16u;
    ++at;
    const size_t length = std::min(chunk, size - at);
    kvx::devapi::parseChunk(*record, std::span<const uint8_t>(data + at, length));
    at += length;
  }
  return 0;
}
