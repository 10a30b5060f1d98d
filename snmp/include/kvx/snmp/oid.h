// kvx_SnmpOID: an SNMP object identifier.
//
// A sequence of unsigned 32-bit sub-identifiers, ordered lexicographically
// (the order of SNMP, which also orders the sub-agent's MIB tree), plus an
// include flag that marks whether a search starting at this OID includes
// the OID itself. The flag starts false and copies do not carry it.
//
// Dotted text is parsed as: count = the number of "." plus one unless the
// text ends with "."; then each part is the run of decimal digits up to the
// next "." (an empty part is 0, a number past 32 bits saturates at
// 4294967295). Digits and dots are all that is expected.
//
// Positions for getIDAt/setIDAt are 1-based and reach at most 128; an OID
// may hold more, reachable through getIDs(). Failures raise, non-continuable
// and without parameter: 0xC1920000 for an allocation failure or a getIDAt
// position out of range, 0xC1920001 for a setIDAt position out of range.
//
// Results of toString(), getIDs(), clone(), strip() and getInstanceOID() are
// new and belong to the caller (delete[] for arrays, delete for objects).
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"
#include "kvx/snmp/values.h"

namespace kvx::snmp::ber {
struct OidStorage;
}

class KVX_EXPORT kvx_SnmpOID : public kvx_SnmpVar {
public:
  static constexpr int kMaxPosition = 128;

  kvx_SnmpOID();
  // Empty for a null or empty text.
  explicit kvx_SnmpOID(const char16_t* dotted);
  // From count sub-identifiers (a count below 1 gives the empty OID).
  kvx_SnmpOID(int count, const uint32_t* ids);
  kvx_SnmpOID(const kvx_SnmpOID& other);
  ~kvx_SnmpOID() override;
  // Copies the sub-identifiers of other. Assigning an empty OID, or the
  // object itself, leaves this one unchanged; the include flag stays.
  kvx_SnmpOID& operator=(const kvx_SnmpOID& other);

  kvx_SnmpOID* clone() const;

  int countSubIDs() const { return count_; }
  uint32_t getIDAt(int position) const;
  void setIDAt(int position, uint32_t value);

  // -1, 0 or 1.
  static int compare(const kvx_SnmpOID& a, const kvx_SnmpOID& b);
  bool operator<(const kvx_SnmpOID& other) const { return compare(*this, other) < 0; }
  bool operator==(const kvx_SnmpOID& other) const { return compare(*this, other) == 0; }
  bool operator!=(const kvx_SnmpOID& other) const { return compare(*this, other) != 0; }
  bool operator>(const kvx_SnmpOID& other) const { return compare(*this, other) > 0; }

  // A new OID without the first n sub-identifiers; empty when n >= count.
  kvx_SnmpOID* strip(int n) const;
  // strip(position - 1): the instance part from the 1-based position on.
  // Null when position < 1.
  kvx_SnmpOID* getInstanceOID(int position) const;
  // Appends each byte of the NUL-terminated text as one sub-identifier.
  void concatAscii(const unsigned char* text);
  // Parses dotted text and appends its sub-identifiers.
  void appendText(const char16_t* dotted);

  void setInclude(bool include) { include_ = include; }
  bool isIncluded() const { return include_; }

  // True when the first n sub-identifiers of this OID equal the first n of
  // other: always when n < 1, never when n exceeds either OID's count.
  bool startsWith(const kvx_SnmpOID& other) const { return startsWith(other, other.count_); }
  bool startsWith(const kvx_SnmpOID& other, int n) const;

  // A new copy of the sub-identifiers.
  uint32_t* getIDs() const;
  // Replaces the content; a count below 1 leaves it unchanged.
  void setIDs(int count, const uint32_t* ids);
  // The sub-identifiers themselves; valid until the OID changes.
  const uint32_t* subIDs() const { return ids_; }

  // Dotted decimal with no leading or trailing dot; "" for the empty OID.
  char16_t* toString() const override;

private:
  // The BER decoder writes the sub-identifiers of a decoded OID straight
  // into its storage.
  friend struct kvx::snmp::ber::OidStorage;

  // Most OIDs are short: their sub-identifiers live in the object itself,
  // which saves an allocation per OID in every decoded binding.
  static constexpr int kLocalIDs = 16;

  void assignIDs(int count, const uint32_t* ids);
  void appendIDs(int count, const uint32_t* ids);
  void releaseHeapIDs();

  uint32_t* ids_;  // local_ or a heap array
  int32_t count_;
  bool include_;
  uint32_t local_[kLocalIDs];
};
