/*
 * Stores an object identifier as an array of 32-bit numbers, in local_ inside the object when they
 * fit and in a heap block when they don't. ids_ points at whichever is in use: it is local_
 * exactly while count_ is at most kLocalIDs. Changes of length go through assignIDs or appendIDs,
 * which keep this rule, and releaseHeapIDs frees the block. Dotted text passes through parseDotted
 * first. Positions given to getIDAt, setIDAt and getInstanceOID count from 1.
 */
#include "kvx/snmp/oid.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "allocation.h"
#include "kvx/platform/status_exception.h"
#include "kvx/snmp/status.h"

using kvx::snmp::allocateArray;
using kvx::snmp::allocateObject;
using kvx::snmp::copyArray;

namespace {

// Splits dotted text into sub-identifiers (see the header for the rules).
std::vector<uint32_t> parseDotted(const char16_t* text) {
  std::vector<uint32_t> ids;
  if (!text || !*text) return ids;
  size_t dots = 0, length = 0;
  for (; text[length]; ++length)
    if (text[length] == u'.') ++dots;
  // A trailing dot opens no further number: "1.3." has two dots and gives 2 numbers, "1.3.6" has
  // two dots and gives 3.
  size_t count = dots + (text[length - 1] == u'.' ? 0 : 1);
  ids.reserve(count);
  const char16_t* scan = text;
  while (ids.size() < count) {
    if (*scan == u'.') ++scan;
    // Stays 0 when no digit follows, so "1..3" becomes 1, 0, 3.
    uint64_t value = 0;
    for (; *scan >= u'0' && *scan <= u'9'; ++scan) {
      value = value * 10 + static_cast<uint64_t>(*scan - u'0');
      // Clamping after each digit keeps the next multiplication well inside 64 bits, however long
      // the run of digits: 4294967296 becomes 4294967295.
      if (value > UINT32_MAX) value = UINT32_MAX;
    }
    // Anything else before the next dot is passed over.
    while (*scan && *scan != u'.') ++scan;
    ids.push_back(static_cast<uint32_t>(value));
  }
  return ids;
}

}  // namespace

kvx_SnmpOID::kvx_SnmpOID() : kvx_SnmpVar(kvx::snmp::kTypeObjectId), ids_(local_), count_(0), include_(false) {}

kvx_SnmpOID::kvx_SnmpOID(const char16_t* dotted) : kvx_SnmpOID() {
  std::vector<uint32_t> ids = parseDotted(dotted);
  appendIDs(static_cast<int>(ids.size()), ids.data());
}

kvx_SnmpOID::kvx_SnmpOID(int count, const uint32_t* ids) : kvx_SnmpOID() { setIDs(count, ids); }

// Only the numbers are taken over: include_ starts as false in the copy, whatever it was in other,
// and so also in a clone.
kvx_SnmpOID::kvx_SnmpOID(const kvx_SnmpOID& other) : kvx_SnmpOID() { appendIDs(other.count_, other.ids_); }

kvx_SnmpOID::~kvx_SnmpOID() { releaseHeapIDs(); }

kvx_SnmpOID& kvx_SnmpOID::operator=(const kvx_SnmpOID& other) {
  // Assigning an empty OID leaves this one as it was, so assignment can't be used to clear it.
  if (this != &other && other.count_ > 0) setIDs(other.count_, other.ids_);
  return *this;
}

kvx_SnmpOID* kvx_SnmpOID::clone() const { return allocateObject<kvx_SnmpOID>(*this); }

uint32_t kvx_SnmpOID::getIDAt(int position) const {
  if (position < 1 || position > count_ || position > kMaxPosition)
    kvx::raiseFatal(kvx::status::snmp::kGetPositionOutOfRange);
  return ids_[position - 1];
}

void kvx_SnmpOID::setIDAt(int position, uint32_t value) {
  if (position < 1 || position > count_ || position > kMaxPosition)
    kvx::raiseFatal(kvx::status::snmp::kSetPositionOutOfRange);
  ids_[position - 1] = value;
}

int kvx_SnmpOID::compare(const kvx_SnmpOID& a, const kvx_SnmpOID& b) {
  int common = a.count_ < b.count_ ? a.count_ : b.count_;
  for (int i = 0; i < common; ++i)
    if (a.ids_[i] != b.ids_[i]) return a.ids_[i] < b.ids_[i] ? -1 : 1;
  if (a.count_ == b.count_) return 0;
  return a.count_ < b.count_ ? -1 : 1;
}

kvx_SnmpOID* kvx_SnmpOID::strip(int n) const {
  kvx_SnmpOID* result = allocateObject<kvx_SnmpOID>();
  if (n < 0) n = 0;
  // With 1.3.6, n = 1 gives 3.6 and n = 3 or more gives an empty OID, not null.
  if (n < count_) result->appendIDs(count_ - n, ids_ + n);
  return result;
}

kvx_SnmpOID* kvx_SnmpOID::getInstanceOID(int position) const {
  // Position 1 strips nothing and copies the whole OID; position 4 drops the first three numbers.
  return position < 1 ? nullptr : strip(position - 1);
}

void kvx_SnmpOID::concatAscii(const unsigned char* text) {
  if (!text) return;
  std::vector<uint32_t> ids;
  for (; *text; ++text) ids.push_back(*text);
  appendIDs(static_cast<int>(ids.size()), ids.data());
}

void kvx_SnmpOID::appendText(const char16_t* dotted) {
  std::vector<uint32_t> ids = parseDotted(dotted);
  appendIDs(static_cast<int>(ids.size()), ids.data());
}

bool kvx_SnmpOID::startsWith(const kvx_SnmpOID& other, int n) const {
  if (n < 1) return true;
  // Past other's end there is nothing to compare with.
  if (n > count_ || n > other.count_) return false;
  return std::memcmp(ids_, other.ids_, static_cast<size_t>(n) * sizeof(uint32_t)) == 0;
}

uint32_t* kvx_SnmpOID::getIDs() const { return copyArray(ids_, static_cast<size_t>(count_)); }

void kvx_SnmpOID::setIDs(int count, const uint32_t* ids) {
  if (count < 1 || !ids) return;
  assignIDs(count, ids);
}

void kvx_SnmpOID::releaseHeapIDs() {
  if (ids_ != local_) delete[] ids_;
  ids_ = local_;
}

// ids may point into this OID's own array: it is read before the array goes.
void kvx_SnmpOID::assignIDs(int count, const uint32_t* ids) {
  if (count <= kLocalIDs) {
    // memmove because ids may lie inside local_ and overlap the target. If the numbers were on the
    // heap, they are read here before the block is freed.
    std::memmove(local_, ids, static_cast<size_t>(count) * sizeof(uint32_t));
    releaseHeapIDs();
  } else {
    uint32_t* block = copyArray(ids, static_cast<size_t>(count));
    releaseHeapIDs();
    ids_ = block;
  }
  count_ = count;
}

void kvx_SnmpOID::appendIDs(int count, const uint32_t* ids) {
  if (count < 1) return;
  size_t total = static_cast<size_t>(count_) + static_cast<size_t>(count);
  if (total <= kLocalIDs) {
    // If the total fits, the present numbers fit too and are therefore already in local_; only the
    // new ones need writing.
    std::memmove(local_ + count_, ids, static_cast<size_t>(count) * sizeof(uint32_t));
  } else {
    uint32_t* grown = allocateArray<uint32_t>(total);
    if (count_) std::memcpy(grown, ids_, static_cast<size_t>(count_) * sizeof(uint32_t));
    std::memcpy(grown + count_, ids, static_cast<size_t>(count) * sizeof(uint32_t));
    // The old block goes only after both copies, since ids may point into it when an OID is
    // appended to itself.
    releaseHeapIDs();
    ids_ = grown;
  }
  count_ = static_cast<int32_t>(total);
}

char16_t* kvx_SnmpOID::toString() const {
  std::string text;
  text.reserve(static_cast<size_t>(count_) * 4);
  // Room for a dot, the ten digits of 4294967295 and the closing zero.
  char part[12];
  for (int i = 0; i < count_; ++i) {
    int length = std::snprintf(part, sizeof part, i ? ".%u" : "%u", ids_[i]);
    text.append(part, static_cast<size_t>(length));
  }
  return kvx::snmp::wideFromAscii(text.data(), text.size());
}
