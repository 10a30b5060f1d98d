// kvx_buffer: a growable byte buffer.
//
// Holds encoded messages, scrambler input and output, and scrambler keys.
// The block comes from the C heap. Invariant: length <= capacity; the bytes
// between length and capacity have no defined content. Appends grow the
// capacity in steps of 100 bytes, so a buffer filled byte by byte
// reallocates once per hundred bytes. Running out of heap throws
// std::bad_alloc.
//
// Not safe for concurrent use: an instance belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"

class KVX_EXPORT kvx_buffer {
public:
  static constexpr int kDefaultCapacity = 100;
  static constexpr int kGrowthStep = 100;

  kvx_buffer();
  // Empty, with the capacity given (a negative capacity counts as 0).
  explicit kvx_buffer(int capacity);
  // The same length and capacity; copies the bytes in use.
  kvx_buffer(const kvx_buffer& other);
  kvx_buffer& operator=(const kvx_buffer& other);
  ~kvx_buffer();

  // The block itself, not a copy: valid until the next growth or destruction.
  unsigned char* toByteArray() { return data_; }
  const unsigned char* toByteArray() const { return data_; }

  // Appends the count bytes that start at data + offset.
  void write(const unsigned char* data, int offset, int count);
  void writeByte(unsigned char byte);

  int getLength() const { return length_; }
  int getCapacity() const { return capacity_; }

  // Sets the length to n (negative counts as 0). When n exceeds the
  // capacity the block is first reallocated to exactly n bytes; new bytes
  // are undefined.
  void setLength(int n);
  // Length 0; the block and its capacity stay.
  void reset() { length_ = 0; }

private:
  void reallocate(int capacity);

  int32_t length_;
  int32_t capacity_;
  unsigned char* data_;
};
