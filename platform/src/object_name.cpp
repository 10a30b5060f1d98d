#include "kvx/platform/object_name.h"

#include <cstdio>

#include "kvx/platform/instance.h"

namespace kvx::platform {

namespace {

// Escaped names longer than this are shortened and hashed. With the prefix
// ("kvx." + 12-digit tag + ".k.") and the hash, a file name stays well below
// NAME_MAX (255).
constexpr size_t kMaxEscapedLength = 200;
constexpr size_t kShortenedPrefixLength = 160;

bool keptAsIs(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') ||
         unit == u'_' || unit == u'.' || unit == u'-';
}

// One unit as it appears in a file name. Each escape has a fixed length
// after its marker, so the encoding can be read back unambiguously and
// distinct names never meet.
std::string escapeUnit(char16_t unit) {
  if (keptAsIs(unit)) return std::string(1, static_cast<char>(unit));
  char text[8];
  if (unit < 0x100)
    std::snprintf(text, sizeof text, "%%%02X", static_cast<unsigned>(unit));
  else
    std::snprintf(text, sizeof text, "^%04X", static_cast<unsigned>(unit));
  return text;
}

// FNV-1a, 128 bits, over the UTF-16 units: names are chosen by the
// runtime's own programs, so a fast non-cryptographic hash with this width
// makes collisions between long names a non-issue.
std::string hashName(std::u16string_view name) {
  using u128 = unsigned __int128;
  const u128 prime = (u128{1} << 88) + 0x13B;
  u128 hash = (u128{0x6c62272e07bb0142ull} << 64) | 0x62b821756295c58dull;
  for (char16_t unit : name) {
    for (unsigned char byte : {static_cast<unsigned char>(unit & 0xFF), static_cast<unsigned char>(unit >> 8)}) {
      hash ^= byte;
      hash *= prime;
    }
  }
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash >> 64),
                static_cast<unsigned long long>(hash));
  return text;
}

std::string escapeName(std::u16string_view name) {
  std::string escaped;
  for (char16_t unit : name) escaped += escapeUnit(unit);
  if (escaped.size() <= kMaxEscapedLength) return escaped;

  std::string shortened;
  for (char16_t unit : name) {
    std::string piece = escapeUnit(unit);
    if (shortened.size() + piece.size() > kShortenedPrefixLength) break;
    shortened += piece;
  }
  // '#' never comes out of escapeUnit, so a shortened name cannot equal an
  // unshortened one.
  return shortened + "#" + hashName(name);
}

}  // namespace

std::string objectFileName(ObjectKind kind, std::u16string_view name, std::string_view instanceTag) {
  std::string fileName = "kvx.";
  fileName += instanceTag;
  fileName += '.';
  fileName += static_cast<char>(kind);
  fileName += '.';
  fileName += escapeName(name);
  return fileName;
}

std::string objectFileName(ObjectKind kind, std::u16string_view name) {
  return objectFileName(kind, name, instanceTag());
}

std::filesystem::path objectPath(ObjectKind kind, std::u16string_view name) {
  return std::filesystem::path(kSharedMemoryDirectory) / objectFileName(kind, name);
}

}  // namespace kvx::platform
