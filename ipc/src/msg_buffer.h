// The MsgBuffer: what a mailbox's shared section holds, and the ring
// operations on it.
//
// Layout, every field little-endian (the device's byte order):
//    0  int32  read offset into the data area (0 .. size - 1)
//    4  int32  write offset into the data area
//    8  int32  bytes in use
//   12  int32  bytes free
//   16  int32  size of the data area = section size - 28
//   20  int32  messages held
//   24  uint8  closed flag: 1 once the owner has closed the mailbox
//   25         the data area, `size` bytes used as a circular byte ring;
//              the section's last 3 bytes are never used
// A message is its 4-byte length n followed by its n bytes; both wrap byte
// by byte from the end of the data area to its start. used + free = size.
//
// Trust: every process that holds the section can write anything into it,
// and a writer can die half-way through a message. So no operation trusts
// the header. Each takes one snapshot of the fields, checks it against the
// size of its own view (never the size field), and then indexes the data
// area only modulo that size: a broken header is reported as Broken and is
// never followed out of bounds. The caller empties a broken ring.
//
// Crash safety: a writer commits a message by storing `used` last, after
// the bytes and the other fields. recover(), run by whoever takes the mutex
// from a dead owner, rebuilds the other fields from the read offset and
// `used` by walking the messages, so messages that were fully written stay
// readable and a half-written one vanishes.
//
// Every operation runs under the mailbox's mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kvx::ipc {

struct MsgBufferHeader {
  int32_t readOffset;
  int32_t writeOffset;
  int32_t used;
  int32_t free;
  int32_t size;
  int32_t count;
  uint8_t closed;
};
static_assert(offsetof(MsgBufferHeader, readOffset) == 0);
static_assert(offsetof(MsgBufferHeader, writeOffset) == 4);
static_assert(offsetof(MsgBufferHeader, used) == 8);
static_assert(offsetof(MsgBufferHeader, free) == 12);
static_assert(offsetof(MsgBufferHeader, size) == 16);
static_assert(offsetof(MsgBufferHeader, count) == 20);
static_assert(offsetof(MsgBufferHeader, closed) == 24);

// The data area starts inside the struct's tail padding, so the struct is
// only ever used field by field, never copied whole.
inline constexpr size_t kDataOffset = 25;
// Section bytes that are not data: the 25 before it and 3 unused after.
inline constexpr size_t kSectionOverhead = 28;
inline constexpr int64_t kLengthFieldSize = 4;

// The section size for these limits: 28 + maxMsgs x (maxMsgSize + 4), or 0
// when that does not fit the header's 32-bit size field.
size_t sectionSizeFor(int32_t maxMsgSize, int32_t maxMsgs);

enum class RingResult { Success, Empty, BufferTooSmall, Full, Closed, Broken };

class MsgBuffer {
public:
  // `section` is this process's own view of the whole section.
  explicit MsgBuffer(std::span<std::byte> section);

  // An empty, open ring over the whole data area. False when the section is
  // smaller than the overhead.
  bool init();
  // Sets the closed flag. False when the section is too small to hold it.
  bool markClosed();
  // Clears it again, for a new owner (takeOver). False when the ring is
  // broken (the flag is left alone then).
  bool markOpen();

  // Takes one message: copies it into `buffer` and sets `bytesRead`, or
  // discards it when it is longer than `bufferLength` (BufferTooSmall).
  // `remaining` gets the number of messages left (0 when Empty or Broken).
  RingResult readMsg(void* buffer, int32_t bufferLength, int32_t& bytesRead, int32_t& remaining);
  // Appends one message of `length` (>= 1) bytes, or answers Closed or
  // Full without changing anything.
  RingResult writeMsg(const void* data, int32_t length);

  // After a holder of the mutex died: rebuilds the header from the read
  // offset and the bytes in use. False when those do not describe a ring
  // of whole messages; nothing is changed then.
  bool recover();
  // Back to an empty ring; the closed flag is kept. Does nothing on a
  // section too small to hold a header.
  void empty();

  // The message count as the header states it, unchecked.
  int32_t count() const;

private:
  struct Snapshot;

  bool usable() const { return dataSize_ > 0; }
  Snapshot load() const;
  bool sound(const Snapshot& header) const;
  void storeRing(uint32_t readOffset, uint32_t writeOffset, uint32_t used, uint32_t count);

  uint32_t advance(uint32_t position, uint64_t distance) const;
  void copyOut(uint32_t position, std::byte* destination, uint32_t length) const;
  void copyIn(uint32_t position, const std::byte* source, uint32_t length);
  uint32_t lengthAt(uint32_t position) const;

  MsgBufferHeader* header_ = nullptr;
  std::byte* data_ = nullptr;
  size_t sectionSize_ = 0;
  uint32_t dataSize_ = 0;  // 0 when the section can't hold a ring
};

}  // namespace kvx::ipc
