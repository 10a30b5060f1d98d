// kvx_String: a growable UTF-16 string.
//
// Holds host names and the dotted texts the library builds. The text is
// always allocated and NUL-terminated, even when empty (capacity 1).
// Invariant: length < capacity and text[length] == 0, where the capacity
// counts the terminator.
//
// Growth is driven by growBy, not by doubling: a string that outgrows its
// block moves to one of growBy + the new length characters, so a string
// built by appends reallocates once every growBy characters. A growBy of 0
// behaves as 1, which still leaves room for the terminator. Every caller in
// the system passes growBy 128 and a requested capacity of 0, the defaults.
//
// Comparisons are ordinal over the UTF-16 code units; a null text compares
// as the empty text. Positions and lengths count code units. Running out of
// heap throws std::bad_alloc. Not safe for concurrent use.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"

class KVX_EXPORT kvx_String {
public:
  static constexpr unsigned kDefaultGrowBy = 128;
  static constexpr unsigned kNotFound = 0xFFFFFFFFu;

  // A null text gives the empty string with capacity 1. Otherwise the length
  // is the text's and the capacity max(capacity, length) + 1.
  kvx_String(const char16_t* text, unsigned capacity = 0, unsigned growBy = kDefaultGrowBy);
  // The length of other. The capacity is other's when the requested capacity
  // is smaller than other's length, else the requested capacity + 1.
  kvx_String(const kvx_String& other, unsigned capacity = 0, unsigned growBy = kDefaultGrowBy);
  // Empty, with room for capacity characters besides the terminator.
  kvx_String(unsigned capacity, unsigned growBy);
  ~kvx_String();

  // Replaces the text; the new capacity is length + growBy.
  kvx_String& operator=(const char16_t* text);
  // Replaces the text. The new capacity is other's length + this string's
  // growBy, and then growBy becomes other's. Self-assignment changes nothing.
  kvx_String& operator=(const kvx_String& other);

  // Append in place. A null text or an empty string changes nothing.
  kvx_String& append(const char16_t* text);
  kvx_String& append(const kvx_String& other);
  kvx_String& append(char16_t unit);
  kvx_String& operator+=(const char16_t* text) { return append(text); }
  kvx_String& operator+=(const kvx_String& other) { return append(other); }
  kvx_String& operator+=(char16_t unit) { return append(unit); }

  bool equalsIgnoreCase(const char16_t* text) const;
  bool equalsIgnoreCase(const kvx_String& other) const;

  // The first position >= from at which text occurs, or kNotFound (also
  // when from + the text's length exceeds the length).
  unsigned indexOf(const char16_t* text, unsigned from = 0) const;
  // The units [start, start + count); empty when that runs past the end.
  kvx_String substring(unsigned start, unsigned count) const;
  // The unit at i; 0 when i >= the length.
  char16_t charAt(unsigned i) const { return i < length_ ? text_[i] : u'\0'; }

  kvx_String toLowerCase() const;
  kvx_String toUpperCase() const;

  const char16_t* getText() const { return text_; }
  unsigned getLength() const { return length_; }
  unsigned getCapacity() const { return capacity_; }
  unsigned getGrowBy() const { return growBy_; }

  // Plain decimal text of an integer.
  static kvx_String valueOf(int8_t value);
  static kvx_String valueOf(int16_t value);
  static kvx_String valueOf(int32_t value);
  static kvx_String valueOf(uint32_t value);
  static kvx_String valueOf(int64_t value);
  static kvx_String valueOf(uint64_t value);

  // Ordinal comparison: <0, 0 or >0.
  int compareTo(const char16_t* text) const;
  int compareTo(const kvx_String& other) const;

private:
  void appendUnits(const char16_t* units, unsigned count);
  unsigned effectiveGrowBy() const { return growBy_ ? growBy_ : 1; }

  uint32_t capacity_;
  uint32_t growBy_;
  uint32_t length_;
  char16_t* text_;
};

KVX_EXPORT kvx_String operator+(const kvx_String& left, const char16_t* right);
KVX_EXPORT kvx_String operator+(const kvx_String& left, const kvx_String& right);

inline bool operator==(const kvx_String& a, const kvx_String& b) { return a.compareTo(b) == 0; }
inline bool operator!=(const kvx_String& a, const kvx_String& b) { return a.compareTo(b) != 0; }
inline bool operator<(const kvx_String& a, const kvx_String& b) { return a.compareTo(b) < 0; }
inline bool operator<=(const kvx_String& a, const kvx_String& b) { return a.compareTo(b) <= 0; }
inline bool operator>(const kvx_String& a, const kvx_String& b) { return a.compareTo(b) > 0; }
inline bool operator>=(const kvx_String& a, const kvx_String& b) { return a.compareTo(b) >= 0; }
inline bool operator==(const kvx_String& a, const char16_t* b) { return a.compareTo(b) == 0; }
inline bool operator!=(const kvx_String& a, const char16_t* b) { return a.compareTo(b) != 0; }
inline bool operator<(const kvx_String& a, const char16_t* b) { return a.compareTo(b) < 0; }
inline bool operator<=(const kvx_String& a, const char16_t* b) { return a.compareTo(b) <= 0; }
inline bool operator>(const kvx_String& a, const char16_t* b) { return a.compareTo(b) > 0; }
inline bool operator>=(const kvx_String& a, const char16_t* b) { return a.compareTo(b) >= 0; }
