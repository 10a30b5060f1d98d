// kvx_SnmpMibTree: a sorted map from OIDs to data pointers.
//
// The sub-agent keeps two kinds of them: each access object maps instance
// OIDs (relative to its subtree) to the cells its handler serves, and the
// runtime maps registered subtrees to their access objects.
//
// A sorted array of entries, each an owned copy of its key and a data
// pointer the tree does not own. Keys are unique and ordered by
// kvx_SnmpOID::compare. The array starts with room for `capacity` entries
// and, when full, is copied into a block `growBy` entries larger (0 counts
// as 1 for both). Exact, next and previous lookups halve the array at each
// step; insertion and removal move its tail; the covering lookup walks
// backwards from the key's position.
//
// Every lookup returns a Result: status 0 (done) with the entry's data and
// a copy of its key, 2 (not found) or 3 (already present, from add). The
// destructor deletes the keys, never the data. Allocation failures raise
// 0xC1480011 (non-continuable). Not safe for concurrent use.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"
#include "kvx/snmp/oid.h"

class KVX_EXPORT kvx_SnmpMibTree {
public:
  enum : int32_t { Done = 0, NotFound = 2, AlreadyPresent = 3 };

  struct Result {
    int32_t status = NotFound;
    void* data = nullptr;
    kvx_SnmpOID oid;  // a copy of the entry's key; empty when not found
  };

  static constexpr int kDefaultCapacity = 32;
  static constexpr int kDefaultGrowBy = 32;

  kvx_SnmpMibTree() : kvx_SnmpMibTree(kDefaultCapacity, kDefaultGrowBy) {}
  kvx_SnmpMibTree(int capacity, int growBy);
  ~kvx_SnmpMibTree();
  kvx_SnmpMibTree(const kvx_SnmpMibTree&) = delete;
  kvx_SnmpMibTree& operator=(const kvx_SnmpMibTree&) = delete;

  // Inserts a copy of key in order: Done with data, or AlreadyPresent (the
  // tree unchanged, the present entry's data and key in the result).
  Result add(const kvx_SnmpOID& key, void* data);
  // Done with the old data and key, or NotFound.
  Result remove(const kvx_SnmpOID& key);
  // Done with the old data (the entry now holds data), or NotFound.
  Result replace(const kvx_SnmpOID& key, void* data);
  // The entry whose key equals key.
  Result find(const kvx_SnmpOID& key) const;
  // The first entry strictly greater than key.
  Result findNext(const kvx_SnmpOID& key) const;
  // The last entry at or before key.
  Result findPrevious(const kvx_SnmpOID& key) const;
  // The nearest entry at or before key's position whose key is a prefix of
  // key (an empty key is a prefix of every key).
  Result findCovering(const kvx_SnmpOID& key) const;
  bool contains(const kvx_SnmpOID& key) const;

  int count() const { return count_; }
  int capacity() const { return capacity_; }
  // The entries in order, for walks: 0 <= index < count().
  const kvx_SnmpOID& keyAt(int index) const { return *entries_[index].key; }
  void* dataAt(int index) const { return entries_[index].data; }

private:
  struct Entry {
    kvx_SnmpOID* key;
    void* data;
  };

  // The index of the first entry not less than key (count_ when none), and
  // whether that entry equals key.
  int lowerBound(const kvx_SnmpOID& key, bool* equal) const;
  // The index of the first entry greater than key (count_ when none).
  int upperBound(const kvx_SnmpOID& key) const;
  Result resultAt(int index) const;
  void grow();

  Entry* entries_;
  int32_t count_;
  int32_t capacity_;
  int32_t growBy_;
};
