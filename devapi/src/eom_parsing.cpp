#include "eom_parsing.h"

#include <algorithm>
#include <cstring>

#include "kvx/devapi.h"
#include "kvx/platform/text.h"

namespace kvx::devapi {

namespace {

constexpr size_t kNotFound = static_cast<size_t>(-1);

ParseResult failure(uint32_t detail) { return ParseResult{false, detail}; }
ParseResult delivered() { return ParseResult{true, 0}; }

void emptyRaw(InputRecord& record) {
  record.rawConsumed = 0;
  record.rawCount = 0;
}

// A state no parse leaves behind (a record patched from outside) starts
// over empty rather than reaching past the buffer.
void keepInBounds(InputRecord& record) {
  if (record.rawCount > kRawBufferBytes || record.rawConsumed > record.rawCount) {
    emptyRaw(record);
    record.bufferedMessages = 0;
  }
}

size_t terminatorLength(const InputRecord& record) { return record.eomMethod == kEomTwoCharacters ? 2 : 1; }

// Where the next terminator starts, looking from `from`; kNotFound if none.
size_t findTerminator(const InputRecord& record, size_t from) {
  for (size_t i = from; i < record.rawCount; ++i) {
    if (record.raw[i] != record.eom1) continue;
    if (record.eomMethod == kEomOneCharacter) return i;
    if (i + 1 < record.rawCount && record.raw[i + 1] == record.eom2) return i;
  }
  return kNotFound;
}

size_t countTerminators(const InputRecord& record, size_t from) {
  size_t count = 0;
  for (size_t at = findTerminator(record, from); at != kNotFound;
       at = findTerminator(record, at + terminatorLength(record)))
    ++count;
  return count;
}

// Appends the chunk behind the unconsumed bytes, moving them to the front
// first when it would not fit; false when it still does not.
bool append(InputRecord& record, std::span<const uint8_t> chunk) {
  if (record.rawCount + chunk.size() > kRawBufferBytes) {
    const size_t unconsumed = record.rawCount - record.rawConsumed;
    std::memmove(record.raw, record.raw + record.rawConsumed, unconsumed);
    record.rawConsumed = 0;
    record.rawCount = static_cast<uint32_t>(unconsumed);
    if (record.rawCount + chunk.size() > kRawBufferBytes) return false;
  }
  if (!chunk.empty()) std::memcpy(record.raw + record.rawCount, chunk.data(), chunk.size());
  record.rawCount += static_cast<uint32_t>(chunk.size());
  return true;
}

std::span<const uint8_t> rawBytes(const InputRecord& record, size_t from, size_t to) {
  return std::span<const uint8_t>(record.raw + from, to - from);
}

// Methods 1 and 2 with nothing complete buffered: the chunk is in raw from
// `oldCount` on, behind bytes none of which ended a message.
ParseResult cutAtFirstTerminator(InputRecord& record, size_t oldCount) {
  size_t from = std::max<size_t>(record.rawConsumed, oldCount);
  // The first character of a pair may have come with the previous chunk.
  if (record.eomMethod == kEomTwoCharacters && from > record.rawConsumed) --from;
  const size_t end = findTerminator(record, from);
  if (end == kNotFound) return failure(status::devapi::kMessageIncomplete);

  storeMessage(record, rawBytes(record, record.rawConsumed, end));
  const size_t restStart = end + terminatorLength(record);
  const size_t rest = record.rawCount - restStart;
  std::memmove(record.raw, record.raw + restStart, rest);
  record.rawConsumed = 0;
  record.rawCount = static_cast<uint32_t>(rest);
  record.bufferedMessages = static_cast<int32_t>(countTerminators(record, 0));
  return delivered();
}

ParseResult takeTerminated(InputRecord& record) {
  const size_t end = findTerminator(record, record.rawConsumed);
  if (end == kNotFound) {
    record.bufferedMessages = 0;
    return failure(status::devapi::kMessageIncomplete);
  }
  storeMessage(record, rawBytes(record, record.rawConsumed, end));
  --record.bufferedMessages;
  record.rawConsumed = static_cast<uint32_t>(end + terminatorLength(record));
  if (record.rawConsumed >= record.rawCount) emptyRaw(record);
  return delivered();
}

// The length of the message whose prefix starts at `at`, or kNotFound
// while the prefix or its bytes are not all there.
size_t completeLengthAt(const InputRecord& record, size_t at) {
  if (record.rawCount - at < 2) return kNotFound;
  const uint8_t first = record.raw[at], second = record.raw[at + 1];
  const size_t length = record.eomMethod == kEomLengthLowFirst ? (first | (second << 8)) : ((first << 8) | second);
  return record.rawCount - at - 2 < length ? kNotFound : length;
}

ParseResult takeLengthPrefixed(InputRecord& record) {
  const size_t length = completeLengthAt(record, record.rawConsumed);
  if (length == kNotFound) return failure(status::devapi::kMessageIncomplete);
  const size_t start = record.rawConsumed + 2;
  storeMessage(record, rawBytes(record, start, start + length));
  if (record.bufferedMessages > 0) --record.bufferedMessages;
  record.rawConsumed = static_cast<uint32_t>(start + length);
  if (record.rawConsumed >= record.rawCount) {
    emptyRaw(record);
  } else if (completeLengthAt(record, record.rawConsumed) != kNotFound) {
    ++record.bufferedMessages;
  }
  return delivered();
}

}  // namespace

void storeMessage(InputRecord& record, std::span<const uint8_t> bytes) {
  const platform::CodePage& page = platform::CodePage::ansi();
  const size_t length = std::min(bytes.size(), kMaxDataCharacters);
  for (size_t i = 0; i < length; ++i) record.data[i] = page.toUnicode(bytes[i]);
  if (length < kMaxDataCharacters) record.data[length] = 0;
  record.dataLength = static_cast<uint32_t>(length);
}

ParseResult parseChunk(InputRecord& record, std::span<const uint8_t> chunk) {
  keepInBounds(record);
  switch (record.eomMethod) {
    case kEomOneCharacter:
    case kEomTwoCharacters: {
      if (!append(record, chunk)) return failure(status::devapi::kRawBufferOverflow);
      if (record.bufferedMessages > 0) return takeTerminated(record);
      // The chunk is the tail of raw (appending may have moved the older
      // bytes to the front).
      return cutAtFirstTerminator(record, record.rawCount - chunk.size());
    }
    case kEomLengthLowFirst:
    case kEomLengthHighFirst:
      if (!append(record, chunk)) return failure(status::devapi::kRawBufferOverflow);
      return takeLengthPrefixed(record);
    default:
      storeMessage(record, chunk);
      return delivered();
  }
}

ParseResult takeBufferedMessage(InputRecord& record) {
  keepInBounds(record);
  switch (record.eomMethod) {
    case kEomOneCharacter:
    case kEomTwoCharacters: return takeTerminated(record);
    case kEomLengthLowFirst:
    case kEomLengthHighFirst: return takeLengthPrefixed(record);
    default:
      record.bufferedMessages = 0;
      return failure(status::devapi::kMessageIncomplete);
  }
}

}  // namespace kvx::devapi
