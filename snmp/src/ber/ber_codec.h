// The BER codec of SNMP version 1 messages (RFC 1157 in X.690 BER).
//
// Internal to the library: the UDP target encodes each request with it and
// decodes each datagram it receives.
//
// encodeMessage writes version 0 messages only: any other version gives an
// empty result (null, *length 0). It writes minimal forms: INTEGER in 1 to 4
// bytes, Counter/Gauge/TimeTicks unsigned in 1 to 5, lengths in 1 to 3 bytes
// up to 65535 (0x83/0x84 beyond, which no datagram reaches). A PDU type
// other than 0xA0-0xA3 and 0xA7, a binding without an OID or a value, a
// value of a type outside the eight SNMP types, or an OID whose first two
// arcs cannot be combined (first above 2, or second 40 or more under a
// first of 0 or 1) writes a debug line and raises 0xC1940001. The result is a new array that the caller delete[]s.
//
// decodeMessage first flattens the datagram into elements, entering every
// SEQUENCE and PDU and stepping over primitives, then consumes them in the
// order of the message grammar. Each failed check writes its line to the
// debug output and raises 0xC1940001 (non-continuable, no parameter); no
// partial message escapes. Every length is checked against the bytes that
// remain before anything is read, so a truncated or malformed datagram never
// makes the decoder read past its end. The result is a new message that the
// caller deletes; its PDU is marked valid.
#pragma once

#include "kvx/snmp/message.h"

namespace kvx::snmp::ber {

unsigned char* encodeMessage(const kvx_SnmpMsg& message, int* length);
kvx_SnmpMsg* decodeMessage(const unsigned char* data, int length);

}  // namespace kvx::snmp::ber
