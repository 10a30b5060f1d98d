#include "msg_buffer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>

#include "kvx/platform/shared_field.h"

namespace kvx::ipc {

// Header fields are read and written as native 32-bit words.
static_assert(std::endian::native == std::endian::little, "the MsgBuffer header is little-endian");

namespace {

// Other processes may write the header at any time, so each field is read
// exactly once per operation (see shared_field.h); the mailbox mutex orders
// the accesses between well-behaved processes. `used` is the exception that
// takes an order of its own: it commits a message (see the header), and a
// writer killed before its mutex is released leaves no other ordering behind.
using kvx::platform::loadField;
using kvx::platform::storeField;

// The commit: released after the payload and the other fields, acquired
// before any of them is read, so a `used` that counts a message always comes
// with that message's bytes.
int32_t loadCommit(MsgBufferHeader& header) { return loadField(header.used, std::memory_order_acquire); }
void storeCommit(MsgBufferHeader& header, int32_t used) { storeField(header.used, used, std::memory_order_release); }

// The smallest record: a length field and one byte.
constexpr int64_t kMinRecord = kLengthFieldSize + 1;

}  // namespace

struct MsgBuffer::Snapshot {
  int32_t readOffset;
  int32_t writeOffset;
  int32_t used;
  int32_t free;
  int32_t size;
  int32_t count;
  uint8_t closed;
};

size_t sectionSizeFor(int32_t maxMsgSize, int32_t maxMsgs) {
  if (maxMsgSize < 1 || maxMsgs < 1) return 0;
  int64_t dataSize = static_cast<int64_t>(maxMsgs) * (static_cast<int64_t>(maxMsgSize) + kLengthFieldSize);
  if (dataSize > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<size_t>(dataSize) + kSectionOverhead;
}

MsgBuffer::MsgBuffer(std::span<std::byte> section) : sectionSize_(section.size()) {
  if (sectionSize_ < kDataOffset) return;  // not even a header
  header_ = reinterpret_cast<MsgBufferHeader*>(section.data());
  data_ = section.data() + kDataOffset;
  if (sectionSize_ > kSectionOverhead &&
      sectionSize_ - kSectionOverhead <= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    dataSize_ = static_cast<uint32_t>(sectionSize_ - kSectionOverhead);
}

bool MsgBuffer::init() {
  if (!header_ || sectionSize_ < kSectionOverhead) return false;
  const auto size = static_cast<int32_t>(dataSize_);
  storeField(header_->readOffset, 0);
  storeField(header_->writeOffset, 0);
  storeField(header_->used, 0);
  storeField(header_->free, size);
  storeField(header_->size, size);
  storeField(header_->count, 0);
  storeField<uint8_t>(header_->closed, 0);
  return true;
}

bool MsgBuffer::markClosed() {
  if (!header_) return false;
  storeField<uint8_t>(header_->closed, 1);
  return true;
}

bool MsgBuffer::markOpen() {
  if (!header_ || !sound(load())) return false;
  storeField<uint8_t>(header_->closed, 0);
  return true;
}

int32_t MsgBuffer::count() const { return header_ ? loadField(header_->count) : 0; }

MsgBuffer::Snapshot MsgBuffer::load() const {
  const int32_t used = loadCommit(*header_);
  return Snapshot{loadField(header_->readOffset), loadField(header_->writeOffset), used,
                  loadField(header_->free),       loadField(header_->size),        loadField(header_->count),
                  loadField(header_->closed)};
}

// The checks that cost nothing per call. They make every offset and length
// derived from the snapshot fall inside the data area; a message length is
// checked when it is read.
bool MsgBuffer::sound(const Snapshot& header) const {
  if (!usable()) return false;
  const int64_t size = dataSize_;
  if (header.size != size) return false;
  if (header.readOffset < 0 || header.readOffset >= size) return false;
  if (header.writeOffset < 0 || header.writeOffset >= size) return false;
  if (header.used < 0 || header.used > size) return false;
  if (header.free != size - header.used) return false;
  if (header.count < 0 || header.count * kMinRecord > header.used) return false;
  if ((header.count == 0) != (header.used == 0)) return false;
  return (header.readOffset + static_cast<int64_t>(header.used)) % size == header.writeOffset;
}

// `used` goes last: it is the field that commits a writer's message (see
// recover()).
void MsgBuffer::storeRing(uint32_t readOffset, uint32_t writeOffset, uint32_t used, uint32_t count) {
  storeField(header_->readOffset, static_cast<int32_t>(readOffset));
  storeField(header_->writeOffset, static_cast<int32_t>(writeOffset));
  storeField(header_->free, static_cast<int32_t>(dataSize_ - used));
  storeField(header_->count, static_cast<int32_t>(count));
  storeCommit(*header_, static_cast<int32_t>(used));
}

uint32_t MsgBuffer::advance(uint32_t position, uint64_t distance) const {
  return static_cast<uint32_t>((position + distance) % dataSize_);
}

// Both copies take `length` <= dataSize_ and `position` < dataSize_, which
// every caller has established from a checked snapshot.
void MsgBuffer::copyOut(uint32_t position, std::byte* destination, uint32_t length) const {
  uint32_t first = std::min(length, dataSize_ - position);
  std::memcpy(destination, data_ + position, first);
  std::memcpy(destination + first, data_, length - first);
}

void MsgBuffer::copyIn(uint32_t position, const std::byte* source, uint32_t length) {
  uint32_t first = std::min(length, dataSize_ - position);
  std::memcpy(data_ + position, source, first);
  std::memcpy(data_, source + first, length - first);
}

uint32_t MsgBuffer::lengthAt(uint32_t position) const {
  std::byte bytes[kLengthFieldSize];
  copyOut(position, bytes, kLengthFieldSize);
  return std::to_integer<uint32_t>(bytes[0]) | std::to_integer<uint32_t>(bytes[1]) << 8 |
         std::to_integer<uint32_t>(bytes[2]) << 16 | std::to_integer<uint32_t>(bytes[3]) << 24;
}

RingResult MsgBuffer::readMsg(void* buffer, int32_t bufferLength, int32_t& bytesRead, int32_t& remaining) {
  remaining = 0;
  if (!header_) return RingResult::Broken;
  const Snapshot header = load();
  if (!sound(header)) return RingResult::Broken;
  if (header.count == 0) return RingResult::Empty;

  // sound() guarantees at least one whole record's worth of bytes in use.
  const int64_t length = static_cast<int32_t>(lengthAt(static_cast<uint32_t>(header.readOffset)));
  const int64_t record = kLengthFieldSize + length;
  if (length < 1 || record > header.used) return RingResult::Broken;
  const int32_t countAfter = header.count - 1;
  const int64_t usedAfter = header.used - record;
  if ((countAfter == 0) != (usedAfter == 0)) return RingResult::Broken;

  const uint32_t body = advance(static_cast<uint32_t>(header.readOffset), kLengthFieldSize);
  RingResult result = RingResult::BufferTooSmall;  // the message is skipped
  if (length <= bufferLength) {
    copyOut(body, static_cast<std::byte*>(buffer), static_cast<uint32_t>(length));
    bytesRead = static_cast<int32_t>(length);
    result = RingResult::Success;
  }
  storeRing(advance(body, static_cast<uint64_t>(length)), static_cast<uint32_t>(header.writeOffset),
            static_cast<uint32_t>(usedAfter), static_cast<uint32_t>(countAfter));
  remaining = countAfter;
  return result;
}

RingResult MsgBuffer::writeMsg(const void* data, int32_t length) {
  if (!header_ || length < 1) return RingResult::Broken;
  const Snapshot header = load();
  if (!sound(header)) return RingResult::Broken;
  if (header.closed == 1) return RingResult::Closed;
  const int64_t record = kLengthFieldSize + length;
  if (record > header.free) return RingResult::Full;

  const auto lengthValue = static_cast<uint32_t>(length);
  const std::byte lengthBytes[kLengthFieldSize] = {
      std::byte(lengthValue & 0xFF), std::byte((lengthValue >> 8) & 0xFF), std::byte((lengthValue >> 16) & 0xFF),
      std::byte((lengthValue >> 24) & 0xFF)};
  const auto start = static_cast<uint32_t>(header.writeOffset);
  copyIn(start, lengthBytes, kLengthFieldSize);
  copyIn(advance(start, kLengthFieldSize), static_cast<const std::byte*>(data), lengthValue);
  storeRing(static_cast<uint32_t>(header.readOffset), advance(start, static_cast<uint64_t>(record)),
            static_cast<uint32_t>(header.used + record), static_cast<uint32_t>(header.count + 1));
  return RingResult::Success;
}

bool MsgBuffer::recover() {
  if (!header_ || !usable()) return false;
  const int64_t size = dataSize_;
  const int32_t used = loadCommit(*header_);
  const int32_t readOffset = loadField(header_->readOffset);
  if (readOffset < 0 || readOffset >= size || used < 0 || used > size) return false;

  auto position = static_cast<uint32_t>(readOffset);
  int64_t left = used;
  uint32_t count = 0;
  while (left > 0) {
    if (left < kMinRecord) return false;
    const int64_t length = static_cast<int32_t>(lengthAt(position));
    if (length < 1 || kLengthFieldSize + length > left) return false;
    position = advance(position, static_cast<uint64_t>(kLengthFieldSize + length));
    left -= kLengthFieldSize + length;
    ++count;
  }
  storeField(header_->size, static_cast<int32_t>(dataSize_));
  storeRing(static_cast<uint32_t>(readOffset), position, static_cast<uint32_t>(used), count);
  return true;
}

void MsgBuffer::empty() {
  if (!header_ || !usable()) return;
  storeField(header_->size, static_cast<int32_t>(dataSize_));
  storeRing(0, 0, 0, 0);
}

}  // namespace kvx::ipc
