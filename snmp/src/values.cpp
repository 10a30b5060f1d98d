/*
 * Turns SNMP values into text and moves their contents in and out of caller buffers. Integers and
 * addresses are formatted in a small stack buffer and widened by wideFromAscii, while octet
 * strings go through the platform's ANSI conversion. An octet string owns a heap block that
 * setValue alone replaces; an address is four octets kept in written order. Text and byte arrays
 * returned here are new blocks that pass to the caller and do not follow later changes of the
 * value.
 */
#include "kvx/snmp/values.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "allocation.h"
#include "ansi_text.h"
#include "kvx/platform/text.h"

namespace kvx::snmp {

// Goes through unsigned char so that a byte above 0x7F is not sign-extended: 0xE9 becomes 0x00E9,
// not 0xFFE9. One unit beyond length is allocated for the terminator.
char16_t* wideFromAscii(const char* text, size_t length) {
  char16_t* wide = allocateArray<char16_t>(length + 1);
  for (size_t i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(text[i]);
  wide[length] = u'\0';
  return wide;
}

}  // namespace kvx::snmp

using kvx::snmp::allocateArray;
using kvx::snmp::allocateObject;
using kvx::snmp::copyArray;
using kvx::snmp::wideFromAscii;

kvx_SnmpVar::~kvx_SnmpVar() = default;

unsigned char kvx_SnmpVar::getType() const { return type_; }

// --- integer family ---------------------------------------------------------

kvx_SnmpInt32* kvx_SnmpInt32::clone() const {
  // The cast hands over the bit pattern, so -1 travels as 4294967295 and is still the same 32 bits
  // in the copy.
  return allocateObject<kvx_SnmpInt32>(static_cast<uint32_t>(value_));
}

char16_t* kvx_SnmpInt32::toString() const {
  // The longest result, -2147483648, takes 11 characters and the terminator.
  char text[16];
  int length = std::snprintf(text, sizeof text, "%d", value_);
  return wideFromAscii(text, static_cast<size_t>(length));
}

// Ticks are hundredths of a second, split into days:hours:minutes:seconds.hundredths without zero
// padding. 8640123 is one day of 8640000 and 123 left over, which gives 1:0:0:1.23; five
// hundredths print as .5, not .05.
char16_t* kvx_SnmpTimeTicks::toString() const {
  uint32_t ticks = getValue();
  char text[48];
  int length = std::snprintf(text, sizeof text, "%u:%u:%u:%u.%u", ticks / 8640000u, ticks / 360000u % 24u,
                             ticks / 6000u % 60u, ticks / 100u % 60u, ticks % 100u);
  return wideFromAscii(text, static_cast<size_t>(length));
}

char16_t* kvx_SnmpNull::toString() const { return wideFromAscii("NULL"); }

// --- octet string -------------------------------------------------------------

kvx_SnmpOctStr::kvx_SnmpOctStr() : kvx_SnmpVar(kvx::snmp::kTypeOctetString), length_(0), bytes_(nullptr) {}

// The default constructor runs first because setValue frees bytes_, which must be null by then.
kvx_SnmpOctStr::kvx_SnmpOctStr(const unsigned char* text) : kvx_SnmpOctStr() { setValue(text); }

kvx_SnmpOctStr::kvx_SnmpOctStr(const unsigned char* bytes, unsigned length) : kvx_SnmpOctStr() {
  setValue(bytes, length);
}

kvx_SnmpOctStr::kvx_SnmpOctStr(const kvx_SnmpOctStr& other) : kvx_SnmpOctStr() {
  setValue(other.bytes_, other.length_);
}

kvx_SnmpOctStr& kvx_SnmpOctStr::operator=(const kvx_SnmpOctStr& other) {
  if (this != &other) setValue(other.bytes_, other.length_);
  return *this;
}

kvx_SnmpOctStr::~kvx_SnmpOctStr() { delete[] bytes_; }

// The length ends at the first zero byte, so octets with embedded zeros need the overload that
// takes a length. Null text makes the value empty.
void kvx_SnmpOctStr::setValue(const unsigned char* text) {
  setValue(text, text ? static_cast<unsigned>(std::strlen(reinterpret_cast<const char*>(text))) : 0u);
}

// Keeps the rule that bytes_ is null exactly when length_ is 0. A null pointer with a nonzero
// length therefore gives an empty value.
void kvx_SnmpOctStr::setValue(const unsigned char* bytes, unsigned length) {
  // The copy is made before the old block goes: bytes may point into it.
  unsigned char* copy = (length && bytes) ? copyArray(bytes, length) : nullptr;
  delete[] bytes_;
  bytes_ = copy;
  length_ = copy ? length : 0;
}

// The added zero byte is not part of the value and is not counted in length_; an empty value still
// yields a one-byte block.
unsigned char* kvx_SnmpOctStr::getValue() const {
  unsigned char* copy = allocateArray<unsigned char>(length_ + 1);
  if (length_) std::memcpy(copy, bytes_, length_);
  copy[length_] = 0;
  return copy;
}

// Copies at most max bytes and adds no terminator: five octets with a max of 3 copy three and
// return 3. A null out returns 0, not the size needed.
int kvx_SnmpOctStr::toByteArray(unsigned char* out, unsigned max) const {
  unsigned count = length_ < max ? length_ : max;
  if (count && out) std::memcpy(out, bytes_, count);
  return out ? static_cast<int>(count) : 0;
}

char16_t* kvx_SnmpOctStr::toString() const {
  std::u16string text =
      kvx::snmp::ansiToUtf16(std::string_view(reinterpret_cast<const char*>(bytes_), bytes_ ? length_ : 0));
  // Sized from the converted text and not from length_, since the conversion decides how many
  // units there are.
  char16_t* wide = allocateArray<char16_t>(text.size() + 1);
  std::memcpy(wide, text.data(), text.size() * sizeof(char16_t));
  wide[text.size()] = u'\0';
  return wide;
}

// --- IP address ---------------------------------------------------------------

namespace {

// A signed base-10 conversion that stops at the first non-digit and clamps
// to the 32-bit range, the way the platform's wide-text conversion reads.
int32_t parseSigned(const char16_t* text) {
  while (*text == u' ' || (*text >= u'\t' && *text <= u'\r')) ++text;
  bool negative = false;
  // Only one sign is taken, so "+-5" stops at the minus and gives 0.
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  int64_t value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    value = value * 10 + (*text - u'0');
    // Clamping after each digit keeps value far from the 64-bit limit however many digits follow.
    // The ceiling is 2147483648, one above INT32_MAX, so that -2147483648 can still be formed; the
    // positive case is lowered at the end.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

}  // namespace

kvx_SnmpIP::kvx_SnmpIP() : kvx_SnmpVar(kvx::snmp::kTypeIpAddress), octets_{0, 0, 0, 0} {}

// Splits the text at its first three dots and converts each part; missing parts become 0, so
// "10.1" gives 10.1.0.0. Null leaves 0.0.0.0.
kvx_SnmpIP::kvx_SnmpIP(const char16_t* dotted) : kvx_SnmpIP() {
  if (!dotted) return;
  // A 20-character work area: longer text is cut, as the device always did.
  char16_t work[20] = {};
  // Stops at index 18 so that the last unit stays zero and ends the text.
  for (int i = 0; i < 19 && dotted[i]; ++i) work[i] = dotted[i];
  const char16_t* parts[4] = {work, nullptr, nullptr, nullptr};
  int found = 1;
  // The search ends once four parts are found. In "1.2.3.4.5" the last part is "4.5", and
  // parseSigned stops at its dot and reads 4.
  for (int i = 0; i < 19 && work[i] && found < 4; ++i) {
    if (work[i] == u'.') {
      work[i] = u'\0';
      parts[found++] = work + i + 1;
    }
  }
  // The cast keeps the low eight bits: 256 becomes 0 and 300 becomes 44.
  for (int i = 0; i < 4; ++i) octets_[i] = parts[i] ? static_cast<unsigned char>(parseSigned(parts[i])) : 0;
}

kvx_SnmpIP::kvx_SnmpIP(uint32_t value) : kvx_SnmpIP() { std::memcpy(octets_, &value, 4); }

kvx_SnmpIP::kvx_SnmpIP(unsigned char a, unsigned char b, unsigned char c, unsigned char d)
    : kvx_SnmpVar(kvx::snmp::kTypeIpAddress), octets_{a, b, c, d} {}

uint32_t kvx_SnmpIP::getValue() const {
  uint32_t value;
  std::memcpy(&value, octets_, 4);
  return value;
}

char16_t* kvx_SnmpIP::toString() const {
  char text[16];
  int length = std::snprintf(text, sizeof text, "%d.%d.%d.%d", octets_[0], octets_[1], octets_[2], octets_[3]);
  return wideFromAscii(text, static_cast<size_t>(length));
}
