// The write community of the wedge requests, chosen afresh for every call.
//
// Settings under HKEY_LOCAL_MACHINE\Software\Velmora\SNMP\SECURITY:
//   "WRITECOMMUNITYNAME"    the community, scrambled: one length byte n,
//                           then n scrambled bytes (n + 1 bytes in all, at
//                           most 258)
//   "CommunityKey"          REG_BINARY, the 4-byte scramble key of that
//                           value (kShippedCommunityKey when missing)
//   "DefaultWriteCommunity" REG_SZ, the community used when the scrambled
//                           value is missing, unreadable or has a wrong
//                           length byte (kShippedDefaultCommunity when
//                           missing)
// An empty value, or one that deciphers to nothing (or to a text that
// starts with a zero byte), gives the empty community.
//
// The community is a secret: nothing here writes it anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kvx/platform/export.h"

namespace kvx::devapi {

inline constexpr char16_t kSecurityPath[] = u"Software\\Velmora\\SNMP\\SECURITY";
inline constexpr char16_t kWriteCommunityValue[] = u"WRITECOMMUNITYNAME";
inline constexpr char16_t kCommunityKeyValue[] = u"CommunityKey";
inline constexpr char16_t kDefaultCommunityValue[] = u"DefaultWriteCommunity";
inline constexpr std::array<uint8_t, 4> kShippedCommunityKey = {0x3A, 0x91, 0x5C, 0xE7};
inline constexpr char kShippedDefaultCommunity[] = "mnbvcxz";
inline constexpr uint32_t kMaxScrambledCommunityBytes = 258;

// The community as ANSI bytes.
KVX_EXPORT std::string writeCommunity();

// The 4-byte key in force: the setting, or the shipped key when it is
// missing or not 4 bytes of REG_BINARY.
KVX_EXPORT std::array<uint8_t, 4> communityKey();

// The registry value that writeCommunity() reads back as `community`
// (ANSI bytes, at most 255): the length byte and the scrambled text.
KVX_EXPORT std::vector<uint8_t> scrambleCommunity(const std::string& community);

}  // namespace kvx::devapi
