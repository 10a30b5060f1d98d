/*
 * Keeps OIDs and untyped data pointers in one array sorted by OID, with no key twice. Lookups and
 * changes find their place by binary search, lowerBound for exact keys and upperBound for
 * neighbours, and resultAt turns an index into a Result. The keys are private copies, deleted by
 * remove and the destructor; the data pointers are only stored and are not deleted here. A Result
 * carries its own copy of the OID, so it stays usable after the array changes.
 */
#include "kvx/snmp/mib_tree.h"

#include <cstring>
#include <new>

#include "kvx/platform/status_exception.h"
#include "kvx/snmp/status.h"

namespace {

// kvx_SnmpOID::compare over the raw sub-identifiers: the lookups call it
// at every halving step, and staying inline keeps a lookup of a large
// table close to the cost of its cache misses.
inline int compareIds(const kvx_SnmpOID& a, const kvx_SnmpOID& b) {
  const uint32_t* x = a.subIDs();
  const uint32_t* y = b.subIDs();
  const int na = a.countSubIDs();
  const int nb = b.countSubIDs();
  const int common = na < nb ? na : nb;
  for (int i = 0; i < common; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  // With equal common parts the shorter OID sorts first: 1.3 comes before 1.3.6, while 1.4 comes
  // after both because its second number decides.
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

kvx_SnmpOID* copyKey(const kvx_SnmpOID& key) {
  auto* copy = new (std::nothrow) kvx_SnmpOID();
  if (!copy) kvx::raiseFatal(kvx::status::subagent::kOutOfMemory);
  *copy = key;
  return copy;
}

}  // namespace

kvx_SnmpMibTree::kvx_SnmpMibTree(int capacity, int growBy)
    : entries_(nullptr), count_(0), capacity_(capacity < 1 ? 1 : capacity), growBy_(growBy < 1 ? 1 : growBy) {
  entries_ = new (std::nothrow) Entry[static_cast<size_t>(capacity_)];
  if (!entries_) kvx::raiseFatal(kvx::status::subagent::kOutOfMemory);
}

kvx_SnmpMibTree::~kvx_SnmpMibTree() {
  for (int i = 0; i < count_; ++i) delete entries_[i].key;
  delete[] entries_;
}

// Returns the first index whose key is not less than key, which is also where a new key belongs.
// With keys 1.3, 1.5 and 1.7, both 1.4 and 1.5 give index 1, but only 1.5 sets equal. Index count_
// means that all keys are smaller.
int kvx_SnmpMibTree::lowerBound(const kvx_SnmpOID& key, bool* equal) const {
  int low = 0, high = count_;
  while (low < high) {
    int middle = low + (high - low) / 2;
    if (compareIds(*entries_[middle].key, key) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  *equal = low < count_ && compareIds(*entries_[low].key, key) == 0;
  return low;
}

int kvx_SnmpMibTree::upperBound(const kvx_SnmpOID& key) const {
  int low = 0, high = count_;
  while (low < high) {
    int middle = low + (high - low) / 2;
    // The <= passes over an equal key: with 1.3, 1.5 and 1.7, a search for 1.5 gives index 2 here,
    // not 1.
    if (compareIds(*entries_[middle].key, key) <= 0)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

kvx_SnmpMibTree::Result kvx_SnmpMibTree::resultAt(int index) const {
  Result result;
  // findNext can pass count_ and findPrevious can pass -1; both get the default Result, as an
  // unsuccessful find does.
  if (index < 0 || index >= count_) return result;
  result.status = Done;
  result.data = entries_[index].data;
  result.oid = *entries_[index].key;
  return result;
}

void kvx_SnmpMibTree::grow() {
  // Added in 64 bits, so that a sum past INT32_MAX is caught by the check instead of overflowing.
  const int64_t larger = static_cast<int64_t>(capacity_) + growBy_;
  if (larger > INT32_MAX) kvx::raiseFatal(kvx::status::subagent::kOutOfMemory);
  Entry* block = new (std::nothrow) Entry[static_cast<size_t>(larger)];
  if (!block) kvx::raiseFatal(kvx::status::subagent::kOutOfMemory);
  // The bytes carry the key pointers over, so only the old array is freed below and the keys live
  // on in the new one.
  std::memcpy(block, entries_, static_cast<size_t>(count_) * sizeof(Entry));
  delete[] entries_;
  entries_ = block;
  capacity_ = static_cast<int32_t>(larger);
}

kvx_SnmpMibTree::Result kvx_SnmpMibTree::add(const kvx_SnmpOID& key, void* data) {
  bool equal = false;
  const int index = lowerBound(key, &equal);
  if (equal) {
    Result present = resultAt(index);
    present.status = AlreadyPresent;
    return present;
  }
  // The copy is made before the array changes, so a failed allocation
  // leaves the tree as it was.
  kvx_SnmpOID* copy = copyKey(key);
  if (count_ == capacity_) {
    try {
      grow();
    } catch (...) {
      delete copy;
      throw;
    }
  }
  // Opens a gap at index. The check above has made sure of a spare slot, and memmove is needed
  // because the two ranges overlap.
  std::memmove(entries_ + index + 1, entries_ + index, static_cast<size_t>(count_ - index) * sizeof(Entry));
  entries_[index] = Entry{copy, data};
  ++count_;
  Result result;
  result.status = Done;
  result.data = data;
  result.oid = key;
  return result;
}

kvx_SnmpMibTree::Result kvx_SnmpMibTree::remove(const kvx_SnmpOID& key) {
  bool equal = false;
  const int index = lowerBound(key, &equal);
  if (!equal) return Result{};
  // Taken before the delete, because resultAt reads the OID through the key pointer.
  Result old = resultAt(index);
  delete entries_[index].key;
  std::memmove(entries_ + index, entries_ + index + 1, static_cast<size_t>(count_ - index - 1) * sizeof(Entry));
  --count_;
  return old;
}

kvx_SnmpMibTree::Result kvx_SnmpMibTree::replace(const kvx_SnmpOID& key, void* data) {
  bool equal = false;
  const int index = lowerBound(key, &equal);
  if (!equal) return Result{};
  Result old = resultAt(index);
  entries_[index].data = data;
  return old;
}

kvx_SnmpMibTree::Result kvx_SnmpMibTree::find(const kvx_SnmpOID& key) const {
  bool equal = false;
  const int index = lowerBound(key, &equal);
  return equal ? resultAt(index) : Result{};
}

kvx_SnmpMibTree::Result kvx_SnmpMibTree::findNext(const kvx_SnmpOID& key) const { return resultAt(upperBound(key)); }

kvx_SnmpMibTree::Result kvx_SnmpMibTree::findPrevious(const kvx_SnmpOID& key) const {
  // One before upperBound is the last key at or below key, so a key that is present finds itself,
  // not its predecessor.
  return resultAt(upperBound(key) - 1);
}

kvx_SnmpMibTree::Result kvx_SnmpMibTree::findCovering(const kvx_SnmpOID& key) const {
  // An entry that is a prefix of key sorts at or before it, so the walk
  // starts just before the first entry greater than key.
  for (int index = upperBound(key) - 1; index >= 0; --index)
    if (key.startsWith(*entries_[index].key)) return resultAt(index);
  return Result{};
}

bool kvx_SnmpMibTree::contains(const kvx_SnmpOID& key) const {
  bool equal = false;
  lowerBound(key, &equal);
  return equal;
}
