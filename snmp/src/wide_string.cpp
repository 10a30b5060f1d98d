/*
 * Implements a counted, growable UTF-16 string over one owned heap block. length_ leaves out the
 * terminator while capacity_ includes it, so capacity_ must stay above length_. Appending,
 * concatenation and substring all go through appendUnits, which reallocates only when the block is
 * full. Assignment and growth fill the new block before freeing the old one, which keeps
 * self-references valid and leaves the string unchanged if the allocation throws.
 */
#include "kvx/snmp/wide_string.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "kvx/platform/case_mapping.h"
#include "kvx/platform/text.h"

namespace {

// Null counts as empty text, which is what lets the public methods accept it.
unsigned textLength(const char16_t* text) {
  return text ? static_cast<unsigned>(kvx::platform::utf16Length(text)) : 0;
}

// A block of capacity units whose first `length` units are copied from
// `units` and followed by the terminator.
char16_t* makeBlock(unsigned capacity, const char16_t* units, unsigned length) {
  // capacity must be greater than length, because the terminator is written at block[length].
  // units may be null when length is 0.
  char16_t* block = new char16_t[capacity];
  if (length) std::memcpy(block, units, length * sizeof(char16_t));
  block[length] = u'\0';
  return block;
}

// Orders by raw code units, not by locale or code point, so a surrogate pair sorts before U+FF5E.
// If one text is a prefix of the other the shorter comes first: "ab" against "abc" gives -1.
int compareUnits(const char16_t* a, unsigned aLength, const char16_t* b, unsigned bLength) {
  unsigned common = std::min(aLength, bLength);
  for (unsigned i = 0; i < common; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  if (aLength == bLength) return 0;
  return aLength < bLength ? -1 : 1;
}

// Both texts must hold at least length units; callers compare the lengths first. Case mapping is
// needed only for units that differ.
bool equalUnitsIgnoreCase(const char16_t* a, const char16_t* b, unsigned length) {
  for (unsigned i = 0; i < length; ++i)
    if (a[i] != b[i] && kvx::platform::toLowerCase(a[i]) != kvx::platform::toLowerCase(b[i])) return false;
  return true;
}

kvx_String fromAscii(const char* digits) {
  // Room for 31 characters; the longest 64-bit decimals take 20.
  char16_t wide[32];
  unsigned i = 0;
  for (; digits[i] && i < 31; ++i) wide[i] = static_cast<char16_t>(digits[i]);
  wide[i] = u'\0';
  return kvx_String(wide);
}

}  // namespace

kvx_String::kvx_String(const char16_t* text, unsigned capacity, unsigned growBy) : growBy_(growBy) {
  length_ = textLength(text);
  // The requested capacity excludes the terminator and is raised to fit the text: "abc" with 10
  // gets 11 units, with 0 it gets 4. Null text ignores the request and gets one unit.
  capacity_ = text ? std::max(capacity, length_) + 1 : 1;
  text_ = makeBlock(capacity_, text, length_);
}

// A request too small for the text falls back to the source's capacity: for length 5 in a block of
// 8, asking for 3 gives 8 and asking for 5 gives 6. makeBlock reads capacity_, so the class must
// declare capacity_ before text_.
kvx_String::kvx_String(const kvx_String& other, unsigned capacity, unsigned growBy)
    : capacity_(capacity < other.length_ ? other.capacity_ : capacity + 1),
      growBy_(growBy),
      length_(other.length_),
      text_(makeBlock(capacity_, other.text_, other.length_)) {}

kvx_String::kvx_String(unsigned capacity, unsigned growBy)
    : capacity_(capacity + 1), growBy_(growBy), length_(0), text_(makeBlock(capacity_, nullptr, 0)) {}

kvx_String::~kvx_String() { delete[] text_; }

// Null text empties the string. growBy_ stays as it was.
kvx_String& kvx_String::operator=(const char16_t* text) {
  unsigned length = textLength(text);
  // The new block is filled before the old one goes: text may point into it.
  unsigned capacity = length + effectiveGrowBy();
  char16_t* block = makeBlock(capacity, text, length);
  delete[] text_;
  text_ = block;
  length_ = length;
  capacity_ = capacity;
  return *this;
}

kvx_String& kvx_String::operator=(const kvx_String& other) {
  if (this == &other) return *this;
  // The size is computed before growBy_ is taken over from other below.
  unsigned capacity = other.length_ + effectiveGrowBy();
  char16_t* block = makeBlock(capacity, other.text_, other.length_);
  delete[] text_;
  text_ = block;
  length_ = other.length_;
  capacity_ = capacity;
  growBy_ = other.growBy_;
  return *this;
}

// The early return also covers null units, which reach this point with a count of 0. With length 3
// and capacity 4, appending two units needs 6, so a new block of 5 plus effectiveGrowBy() is made;
// that addition must be at least 1 to hold the terminator.
void kvx_String::appendUnits(const char16_t* units, unsigned count) {
  if (count == 0) return;
  unsigned newLength = length_ + count;
  if (newLength + 1 > capacity_) {
    unsigned capacity = effectiveGrowBy() + newLength;
    char16_t* block = new char16_t[capacity];
    std::memcpy(block, text_, length_ * sizeof(char16_t));
    // units may point into the old block, which is still alive here.
    std::memcpy(block + length_, units, count * sizeof(char16_t));
    delete[] text_;
    text_ = block;
    capacity_ = capacity;
  } else {
    // units may lie in this same block, which memmove permits. The terminator is written only
    // after the copy.
    std::memmove(text_ + length_, units, count * sizeof(char16_t));
  }
  length_ = newLength;
  text_[length_] = u'\0';
}

kvx_String& kvx_String::append(const char16_t* text) {
  appendUnits(text, textLength(text));
  return *this;
}

// The length is passed by value before anything changes, so appending a string to itself turns
// "ab" into "abab".
kvx_String& kvx_String::append(const kvx_String& other) {
  appendUnits(other.text_, other.length_);
  return *this;
}

kvx_String& kvx_String::append(char16_t unit) {
  appendUnits(&unit, 1);
  return *this;
}

kvx_String operator+(const kvx_String& left, const char16_t* right) {
  unsigned rightLength = right ? static_cast<unsigned>(kvx::platform::utf16Length(right)) : 0;
  // The copy is made with room for both texts, so the append below does not reallocate.
  kvx_String result(left, left.getLength() + rightLength, left.getGrowBy());
  result.append(right);
  return result;
}

kvx_String operator+(const kvx_String& left, const kvx_String& right) {
  kvx_String result(left, left.getLength() + right.getLength(), left.getGrowBy());
  result.append(right);
  return result;
}

// Null compares as an empty text.
int kvx_String::compareTo(const char16_t* text) const {
  return compareUnits(text_, length_, text ? text : u"", textLength(text));
}

int kvx_String::compareTo(const kvx_String& other) const {
  return compareUnits(text_, length_, other.text_, other.length_);
}

// Null equals an empty string: its length is 0 and the comparison loop never reads it.
bool kvx_String::equalsIgnoreCase(const char16_t* text) const {
  unsigned length = textLength(text);
  return length == length_ && equalUnitsIgnoreCase(text_, text, length);
}

bool kvx_String::equalsIgnoreCase(const kvx_String& other) const {
  return other.length_ == length_ && equalUnitsIgnoreCase(text_, other.text_, length_);
}

unsigned kvx_String::indexOf(const char16_t* text, unsigned from) const {
  unsigned length = textLength(text);
  // The 64-bit index keeps the sum from wrapping: from 4294967295 with a length of 2 would
  // otherwise come out as 1 and pass the test. Empty text is found at from itself as long as from
  // is not beyond length_.
  for (uint64_t at = from; at + length <= length_; ++at)
    if (std::memcmp(text_ + at, text, length * sizeof(char16_t)) == 0) return static_cast<unsigned>(at);
  return kNotFound;
}

// A range that passes the end gives an empty string, not a shortened one: start 3 and count 3 on
// five units is 6 > 5. The sum is widened so that it cannot wrap.
kvx_String kvx_String::substring(unsigned start, unsigned count) const {
  if (static_cast<uint64_t>(start) + count > length_) return kvx_String(nullptr);
  kvx_String result(count, growBy_);
  result.appendUnits(text_ + start, count);
  return result;
}

// Maps one unit to one unit, so the length stays the same and the copied terminator is already in
// place.
kvx_String kvx_String::toLowerCase() const {
  kvx_String result(*this, length_, growBy_);
  for (unsigned i = 0; i < length_; ++i) result.text_[i] = kvx::platform::toLowerCase(text_[i]);
  return result;
}

kvx_String kvx_String::toUpperCase() const {
  kvx_String result(*this, length_, growBy_);
  for (unsigned i = 0; i < length_; ++i) result.text_[i] = kvx::platform::toUpperCase(text_[i]);
  return result;
}

// Widened so that the value prints as a number and not as a character.
kvx_String kvx_String::valueOf(int8_t value) { return valueOf(static_cast<int32_t>(value)); }
kvx_String kvx_String::valueOf(int16_t value) { return valueOf(static_cast<int32_t>(value)); }

kvx_String kvx_String::valueOf(int32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  return fromAscii(digits);
}

kvx_String kvx_String::valueOf(uint32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", value);
  return fromAscii(digits);
}

kvx_String kvx_String::valueOf(int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters and the terminator.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%" PRId64, value);
  return fromAscii(digits);
}

kvx_String kvx_String::valueOf(uint64_t value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%" PRIu64, value);
  return fromAscii(digits);
}
