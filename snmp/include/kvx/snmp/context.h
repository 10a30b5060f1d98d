// The security context of an SNMP version 1 message: its community.
//
// The community is 8-bit text in the device's ANSI code page, kept as bytes
// without a terminator.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"
#include "kvx/snmp/recycled.h"

class KVX_EXPORT kvx_SnmpContext : public kvx::snmp::Recycled {
public:
  virtual ~kvx_SnmpContext();
  // A new copy of the context bytes, which the caller delete[]s; *length
  // (when given) receives their count.
  virtual unsigned char* getValue(int* length) const = 0;
  virtual int getLength() const = 0;
  virtual kvx_SnmpContext* clone() const = 0;

protected:
  kvx_SnmpContext() = default;
  kvx_SnmpContext(const kvx_SnmpContext&) = default;
  kvx_SnmpContext& operator=(const kvx_SnmpContext&) = default;
};

class KVX_EXPORT kvx_SnmpCommunityContext : public kvx_SnmpContext {
public:
  kvx_SnmpCommunityContext();
  // The text converted to the ANSI code page; null gives the empty community.
  explicit kvx_SnmpCommunityContext(const char16_t* community);
  // A copy of length bytes (a negative length counts as 0).
  kvx_SnmpCommunityContext(const unsigned char* bytes, int length);
  kvx_SnmpCommunityContext(const kvx_SnmpCommunityContext& other);
  kvx_SnmpCommunityContext& operator=(const kvx_SnmpCommunityContext& other);
  ~kvx_SnmpCommunityContext() override;

  // Replaces the bytes with a copy.
  void setValue(const unsigned char* bytes, int length);

  unsigned char* getValue(int* length) const override;
  int getLength() const override { return length_; }
  // A deep copy.
  kvx_SnmpCommunityContext* clone() const override;

  // The bytes themselves (null when empty); valid until the next change.
  const unsigned char* data() const { return bytes_; }

private:
  // Community names are short: they live in the object itself up to this
  // length, which saves an allocation for every decoded message.
  static constexpr int kLocalBytes = 32;

  void releaseHeapBytes();

  int32_t length_;
  unsigned char* bytes_;  // null when empty, else local_ or a heap array
  unsigned char local_[kLocalBytes];
};
