/*
 * Works out the write community from the registry and builds the scrambled form it is stored in. A
 * stored value is one length byte followed by that many scrambled bytes: writeCommunity takes it
 * apart and scrambleCommunity puts it together, both using the key from communityKey. When the
 * registry lacks a usable value, shipped constants or the registry's default community take its
 * place.
 */
#include "kvx/devapi/wedge_community.h"

#include <memory>

#include "kvx/platform/registry_key.h"
#include "kvx/platform/text.h"
#include "kvx/snmp/compress_encrypt.h"

namespace kvx::devapi {

namespace {

using platform::RegistryKey;

// Scrambling and unscrambling are the same transformation.
std::string scramble(const uint8_t* bytes, size_t length) {
  // The key is read anew on each call, so a value scrambled under one key no longer unscrambles to
  // the same text once the registry holds another.
  const std::array<uint8_t, 4> key = communityKey();
  kvx_buffer keyBuffer;
  keyBuffer.write(key.data(), 0, static_cast<int>(key.size()));
  std::unique_ptr<kvx_buffer> out(kvx_CompressEncrypt::decrypt(bytes, static_cast<int>(length), &keyBuffer,
                                                               kvx_CompressEncrypt::StreamScramble));
  if (!out || out->getLength() == 0) return {};
  return std::string(reinterpret_cast<const char*>(out->toByteArray()), static_cast<size_t>(out->getLength()));
}

std::string defaultCommunity(const RegistryKey& security) {
  if (!security) return kShippedDefaultCommunity;
  uint32_t type = 0, size = 0;
  if (platform::regQueryValue(security.get(), kDefaultCommunityValue, &type, nullptr, &size) != 0 ||
      type != platform::REG_SZ)
    return kShippedDefaultCommunity;
  // The size is in bytes: "public" stored with its terminator takes 14, read as 7 characters and
  // cut to 6 at the zero. The extra element leaves room for an odd last byte.
  std::u16string text(size / 2 + 1, u'\0');
  if (platform::regQueryValue(security.get(), kDefaultCommunityValue, &type, text.data(), &size) != 0)
    return kShippedDefaultCommunity;
  text.resize(size / 2);
  if (const size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
  return platform::CodePage::ansi().encode(text);
}

}  // namespace

std::array<uint8_t, 4> communityKey() {
  RegistryKey security;
  if (RegistryKey::open(platform::HKEY_LOCAL_MACHINE, kSecurityPath, &security) != 0) return kShippedCommunityKey;
  std::array<uint8_t, 4> key{};
  uint32_t type = 0, size = key.size();
  // A value of another type or length is refused whole, so a partly filled key is never returned.
  if (platform::regQueryValue(security.get(), kCommunityKeyValue, &type, key.data(), &size) != 0 ||
      type != platform::REG_BINARY || size != key.size())
    return kShippedCommunityKey;
  return key;
}

std::string writeCommunity() {
  RegistryKey security;
  if (RegistryKey::open(platform::HKEY_LOCAL_MACHINE, kSecurityPath, &security) != 0)
    return kShippedDefaultCommunity;
  uint8_t value[kMaxScrambledCommunityBytes];
  uint32_t type = 0, size = sizeof value;
  if (platform::regQueryValue(security.get(), kWriteCommunityValue, &type, value, &size) != 0)
    return defaultCommunity(security);
  // A value that exists but is empty means an empty community, not the default one.
  if (size == 0) return {};
  // A 6-byte community must be stored as 7 bytes with 6 in the first. The check also keeps the
  // read from value + 1 within the bytes the registry filled in.
  if (size != static_cast<uint32_t>(value[0]) + 1) return defaultCommunity(security);
  std::string text = scramble(value + 1, value[0]);
  // ANSI text: it ends at its first zero byte.
  if (const size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
  return text;
}

std::vector<uint8_t> scrambleCommunity(const std::string& community) {
  // The length has to fit in the single leading byte, so bytes past the 255th are dropped.
  const std::string cut = community.substr(0, 255);
  const std::string scrambled = scramble(reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
  std::vector<uint8_t> value{static_cast<uint8_t>(cut.size())};
  value.insert(value.end(), scrambled.begin(), scrambled.end());
  return value;
}

}  // namespace kvx::devapi
