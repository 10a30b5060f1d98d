// The index of every status code of the system: its name, its value and the
// facility it belongs to, read from the constants each library declares.
//
// Tools that print a code (kvx log, kvx snmp) and the message table look
// codes up here instead of keeping lists of their own; severity and facility
// always come from the value itself (status_codes.h), never from a table.
//
// Several names may share one value (the SNMP library raises 0xC1920000 both
// for a failed allocation and for a position out of range): lookups by value
// return every name, in the order of the index.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/status_codes.h"

namespace kvx::status_index {

struct StatusEntry {
  std::string_view group;  // the library's group of codes, e.g. "registry", "mailbox"
  std::string_view name;   // the constant's name without its k, e.g. "QueryValueFailed"
  uint32_t value;
  std::string_view text;  // what went wrong, in a few words for people
};

struct FacilityEntry {
  uint32_t number;
  std::string_view name;  // e.g. "registry"
};

// Every code, grouped by facility.
std::span<const StatusEntry> allStatusCodes();
// Every facility of the system.
std::span<const FacilityEntry> allFacilities();

// The names of the code `value`, empty when the index does not know it.
std::vector<std::string_view> namesOf(uint32_t value);
// The name of a facility number, empty when it is not one of the system's.
std::string_view facilityName(uint32_t facility);
// "success", "informational", "warning" or "error".
std::string_view severityName(Severity severity);

// The value of a code given by name, as a command argument may give it:
// case-insensitive, with or without the leading k, and "group.Name" where
// two groups use the same name ("mailbox.SectionMapFailed"). Returns false
// when no code, or more than one, has that name.
bool valueOfName(std::string_view name, uint32_t* value);

// What the code means in a few words ("the registry value can't be read"),
// the first entry's text when several share the value; empty when unknown.
std::string_view textOf(uint32_t value);

// One line for people: "0xC12E000C QueryValueFailed (registry, error)";
// an unknown code shows its facility number and severity instead of a name.
std::string describe(uint32_t value);

}  // namespace kvx::status_index
