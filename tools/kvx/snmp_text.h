// SNMP values and object identifiers as kvx snmp reads them from the command
// line and prints them, in the forms of net-snmp's tools with numeric OIDs
// (-On): ".1.3.6.1.2.1.1.1.0 = STRING: \"text\"".
//
// Malformed arguments throw UsageError naming the argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_error.h"
#include "kvx/snmp/message.h"

namespace kvx::tools {

// A numeric OID, with or without the leading dot. Only OIDs the wire can
// carry: two arcs at least, the first 0, 1 or 2, the second below 40 after
// 0 or 1.
[[nodiscard]] std::vector<uint32_t> parseOid(const std::string& text);

// ".1.3.6.1".
[[nodiscard]] std::string dottedOid(const kvx_SnmpOID& oid);

// Whether `oid` lies in the subtree under `root` (root itself excluded).
[[nodiscard]] bool isUnder(const kvx_SnmpOID& oid, const std::vector<uint32_t>& root);

// The value as net-snmp prints it after " = ": "INTEGER: 5",
// "STRING: \"a \\\"b\\\"\"", "Hex-STRING: 00 FF ", "\"\"" for an empty
// string, "Timeticks: (106) 0:00:01.06", "NULL".
[[nodiscard]] std::string valueText(const kvx_SnmpVar* value);

// One binding line without its end: ".1.3.6 = INTEGER: 5".
[[nodiscard]] std::string bindingText(const kvx_SnmpVarBind& binding);

// Sets the value of `binding` from a type letter of net-snmp's snmpset
// (i u t a o s x n) and the value text; for n the value is not read.
void bindValue(kvx_SnmpVarBind& binding, const std::string& type, const std::string& value);

// The type letters bindValue takes, for help and messages.
inline constexpr const char* kSetTypeLetters = "i, u, t, a, o, s, x or n";

}  // namespace kvx::tools
