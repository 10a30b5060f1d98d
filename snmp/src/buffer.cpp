/*
 * Keeps a growable byte block on the C heap, with a length in use and a capacity that may be
 * larger. Appends go to the end and grow the block through one realloc helper, so a pointer taken
 * from toByteArray() can go stale after a write. Each object owns its own block, which has at
 * least one byte even at capacity 0, and the destructor frees it.
 */
#include "kvx/snmp/buffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace {
// malloc(0) may return null; one byte keeps toByteArray() a valid pointer.
unsigned char* allocateBlock(int capacity) {
  void* block = std::malloc(static_cast<size_t>(std::max(capacity, 1)));
  if (!block) throw std::bad_alloc();
  return static_cast<unsigned char*>(block);
}
}  // namespace

kvx_buffer::kvx_buffer() : kvx_buffer(kDefaultCapacity) {}

kvx_buffer::kvx_buffer(int capacity)
    : length_(0), capacity_(std::max(capacity, 0)), data_(allocateBlock(capacity_)) {}

kvx_buffer::kvx_buffer(const kvx_buffer& other)
    : length_(other.length_), capacity_(other.capacity_), data_(allocateBlock(other.capacity_)) {
  if (length_ > 0) std::memcpy(data_, other.data_, static_cast<size_t>(length_));
}

kvx_buffer& kvx_buffer::operator=(const kvx_buffer& other) {
  if (this == &other) return *this;
  // Allocated before the old block is freed, so a bad_alloc leaves this buffer as it was.
  unsigned char* block = allocateBlock(other.capacity_);
  if (other.length_ > 0) std::memcpy(block, other.data_, static_cast<size_t>(other.length_));
  std::free(data_);
  data_ = block;
  length_ = other.length_;
  capacity_ = other.capacity_;
  return *this;
}

kvx_buffer::~kvx_buffer() { std::free(data_); }

void kvx_buffer::reallocate(int capacity) {
  // A failed realloc keeps the old block, and data_ still points to it when bad_alloc is thrown.
  void* block = std::realloc(data_, static_cast<size_t>(std::max(capacity, 1)));
  if (!block) throw std::bad_alloc();
  data_ = static_cast<unsigned char*>(block);
  capacity_ = capacity;
}

void kvx_buffer::write(const unsigned char* data, int offset, int count) {
  if (count <= 0 || !data) return;
  const unsigned char* source = data + offset;
  // The source may lie inside this very block, which growth can move.
  bool fromSelf = std::less_equal<const unsigned char*>()(data_, source) &&
                  std::less<const unsigned char*>()(source, data_ + capacity_);
  std::ptrdiff_t selfOffset = fromSelf ? source - data_ : 0;
  int64_t needed = static_cast<int64_t>(length_) + count;
  if (needed > INT32_MAX) throw std::bad_alloc();
  if (needed > capacity_) {
    // Grows in whole steps from the current capacity; if that passes INT32_MAX, the exact size
    // needed is used instead.
    int64_t capacity = capacity_;
    while (capacity < needed) capacity += kGrowthStep;
    if (capacity > INT32_MAX) capacity = needed;
    reallocate(static_cast<int>(capacity));
    if (fromSelf) source = data_ + selfOffset;
  }
  std::memmove(data_ + length_, source, static_cast<size_t>(count));
  length_ = static_cast<int32_t>(needed);
}

void kvx_buffer::writeByte(unsigned char byte) {
  if (length_ >= capacity_) reallocate(capacity_ + kGrowthStep);
  data_[length_++] = byte;
}

void kvx_buffer::setLength(int n) {
  n = std::max(n, 0);
  // Growing leaves the added bytes unset, so the caller must fill them; shrinking keeps the block
  // and its capacity.
  if (n > capacity_) reallocate(n);
  length_ = n;
}
