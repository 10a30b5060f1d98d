// SNMP values: the typed payloads of variable bindings.
//
// Every value knows its SNMP type as the one-byte BER tag of its wire form;
// that tag is also the code by which the library tells value kinds apart:
//
//   0x02 INTEGER     kvx_SnmpInt32      0x40 IpAddress  kvx_SnmpIP
//   0x04 OCTET STR.  kvx_SnmpOctStr     0x41 Counter    kvx_SnmpCounter
//   0x05 NULL        kvx_SnmpNull       0x42 Gauge      kvx_SnmpGauge
//   0x06 OBJECT ID   kvx_SnmpOID        0x43 TimeTicks  kvx_SnmpTimeTicks
//
// Ownership: every toString(), getValue() that returns a pointer, and
// clone() result is new and belongs to the caller, who frees arrays with
// delete[] and objects with delete. Failing allocations raise 0xC1920000
// (non-continuable). Values are not safe for concurrent mutation.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"
#include "kvx/snmp/recycled.h"

namespace kvx::snmp {
inline constexpr unsigned char kTypeInteger = 0x02;
inline constexpr unsigned char kTypeOctetString = 0x04;
inline constexpr unsigned char kTypeNull = 0x05;
inline constexpr unsigned char kTypeObjectId = 0x06;
inline constexpr unsigned char kTypeIpAddress = 0x40;
inline constexpr unsigned char kTypeCounter = 0x41;
inline constexpr unsigned char kTypeGauge = 0x42;
inline constexpr unsigned char kTypeTimeTicks = 0x43;
}  // namespace kvx::snmp

class KVX_EXPORT kvx_SnmpVar : public kvx::snmp::Recycled {
public:
  virtual ~kvx_SnmpVar();
  virtual unsigned char getType() const;
  // A new NUL-terminated text that the caller frees with delete[].
  virtual char16_t* toString() const = 0;

protected:
  explicit kvx_SnmpVar(unsigned char type) : type_(type) {}
  kvx_SnmpVar(const kvx_SnmpVar&) = default;
  kvx_SnmpVar& operator=(const kvx_SnmpVar&) = default;

  uint8_t type_;
};

// INTEGER, and the base of the three unsigned 32-bit kinds, which differ
// only in their type code and read the same field as unsigned.
class KVX_EXPORT kvx_SnmpInt32 : public kvx_SnmpVar {
public:
  kvx_SnmpInt32() : kvx_SnmpInt32(kvx::snmp::kTypeInteger, 0) {}
  explicit kvx_SnmpInt32(uint32_t value) : kvx_SnmpInt32(kvx::snmp::kTypeInteger, value) {}
  kvx_SnmpInt32(const kvx_SnmpInt32&) = default;
  kvx_SnmpInt32& operator=(const kvx_SnmpInt32&) = default;

  int32_t getValue() const { return value_; }
  void setValue(int32_t value) { value_ = value; }
  // A new copy that always has type code 0x02, even when taken from a
  // Counter, Gauge or TimeTicks.
  kvx_SnmpInt32* clone() const;
  // "%d" of the value, signed: a Counter of 0xFFFFFFFF prints "-1".
  char16_t* toString() const override;

protected:
  kvx_SnmpInt32(unsigned char type, uint32_t value)
      : kvx_SnmpVar(type), value_(static_cast<int32_t>(value)) {}

  int32_t value_;
};

class KVX_EXPORT kvx_SnmpCounter : public kvx_SnmpInt32 {
public:
  kvx_SnmpCounter() : kvx_SnmpInt32(kvx::snmp::kTypeCounter, 0) {}
  explicit kvx_SnmpCounter(uint32_t value) : kvx_SnmpInt32(kvx::snmp::kTypeCounter, value) {}
  kvx_SnmpCounter(const kvx_SnmpCounter&) = default;
  kvx_SnmpCounter& operator=(const kvx_SnmpCounter&) = default;
  uint32_t getValue() const { return static_cast<uint32_t>(value_); }
};

class KVX_EXPORT kvx_SnmpGauge : public kvx_SnmpInt32 {
public:
  kvx_SnmpGauge() : kvx_SnmpInt32(kvx::snmp::kTypeGauge, 0) {}
  explicit kvx_SnmpGauge(uint32_t value) : kvx_SnmpInt32(kvx::snmp::kTypeGauge, value) {}
  kvx_SnmpGauge(const kvx_SnmpGauge&) = default;
  kvx_SnmpGauge& operator=(const kvx_SnmpGauge&) = default;
  uint32_t getValue() const { return static_cast<uint32_t>(value_); }
};

// Hundredths of a second.
class KVX_EXPORT kvx_SnmpTimeTicks : public kvx_SnmpInt32 {
public:
  kvx_SnmpTimeTicks() : kvx_SnmpInt32(kvx::snmp::kTypeTimeTicks, 0) {}
  explicit kvx_SnmpTimeTicks(uint32_t value) : kvx_SnmpInt32(kvx::snmp::kTypeTimeTicks, value) {}
  kvx_SnmpTimeTicks(const kvx_SnmpTimeTicks&) = default;
  kvx_SnmpTimeTicks& operator=(const kvx_SnmpTimeTicks&) = default;
  uint32_t getValue() const { return static_cast<uint32_t>(value_); }
  // days:hours:minutes:seconds.hundredths, no leading zeros: 8640123 ticks
  // print "1:0:0:1.23".
  char16_t* toString() const override;
};

class KVX_EXPORT kvx_SnmpNull : public kvx_SnmpVar {
public:
  kvx_SnmpNull() : kvx_SnmpVar(kvx::snmp::kTypeNull) {}
  kvx_SnmpNull(const kvx_SnmpNull&) = default;
  kvx_SnmpNull& operator=(const kvx_SnmpNull&) = default;
  // "NULL"
  char16_t* toString() const override;
};

// Owned bytes, never NUL-terminated, absent when the length is 0.
class KVX_EXPORT kvx_SnmpOctStr : public kvx_SnmpVar {
public:
  kvx_SnmpOctStr();
  // The bytes of a NUL-terminated 8-bit text, without the NUL (null: empty).
  explicit kvx_SnmpOctStr(const unsigned char* text);
  kvx_SnmpOctStr(const unsigned char* bytes, unsigned length);
  kvx_SnmpOctStr(const kvx_SnmpOctStr& other);
  kvx_SnmpOctStr& operator=(const kvx_SnmpOctStr& other);
  ~kvx_SnmpOctStr() override;

  void setValue(const unsigned char* text);
  void setValue(const unsigned char* bytes, unsigned length);
  unsigned getLength() const { return length_; }
  // A new copy of the bytes with one NUL appended; the caller delete[]s it.
  unsigned char* getValue() const;
  // Copies min(length, max) bytes to out and returns that count.
  int toByteArray(unsigned char* out, unsigned max) const;
  // The bytes read in the device's ANSI code page.
  char16_t* toString() const override;

  // The bytes themselves (null when empty); valid until the next change.
  const unsigned char* data() const { return bytes_; }

private:
  uint32_t length_;
  unsigned char* bytes_;
};

// Four octets in dotted order, the first octet first.
class KVX_EXPORT kvx_SnmpIP : public kvx_SnmpVar {
public:
  kvx_SnmpIP();
  // Dotted text, cut at 19 characters. The first three "." separate four
  // parts, each read as a signed decimal number whose low 8 bits become one
  // octet; a missing part gives 0.
  explicit kvx_SnmpIP(const char16_t* dotted);
  // The four bytes of value as they lie in memory: the first octet is the
  // lowest-addressed byte, the order of a socket address.
  explicit kvx_SnmpIP(uint32_t value);
  kvx_SnmpIP(unsigned char a, unsigned char b, unsigned char c, unsigned char d);
  kvx_SnmpIP(const kvx_SnmpIP&) = default;
  kvx_SnmpIP& operator=(const kvx_SnmpIP&) = default;

  // The same four bytes in memory order.
  uint32_t getValue() const;
  const unsigned char* octets() const { return octets_; }
  // The four octets, each "%d", joined by ".".
  char16_t* toString() const override;

private:
  unsigned char octets_[4];
};
