// The default scramble key: the registry setting that applies when a
// scramble is asked for with an empty key.
#pragma once

#include <array>
#include <cstdint>

namespace kvx::snmp {

inline constexpr char16_t kScrambleKeyPath[] = u"Software\\Velmora\\SNMP";
inline constexpr char16_t kScrambleKeyValue[] = u"ScrambleKey";
// The shipped value, also used when the registry cannot be read.
inline constexpr std::array<uint8_t, 5> kShippedScrambleKey = {0x4B, 0x56, 0x58, 0x31, 0x9D};

// The device's default key: the registry value's first five bytes,
// repeated up to five when shorter; the shipped value when the setting is
// missing, empty or unreadable.
std::array<uint8_t, 5> defaultScrambleKey();

}  // namespace kvx::snmp
