// kvx_CompressEncrypt: the byte scrambler of the device.
//
// A symmetric stream transformation with a five-byte key: applying it twice
// with the same key gives back the input. Despite the name nothing is
// compressed. The only type is StreamScramble (1).
//
// The keystream comes from three shift registers seeded from the key:
// A (19 bits) clocks either B (13 bits) or C (7 bits), and each keystream
// bit is the XOR of the last bits shifted out of B and C. The registers live
// in the call, so concurrent calls never disturb each other and the same
// input and key always give the same output.
//
// Key: the first five bytes of the key buffer; a shorter key is repeated
// from its first byte up to five (p q behaves as p q p q p). An empty key
// (or none) selects the device's default scramble key, a registry setting:
//   HKEY_LOCAL_MACHINE\Software\Velmora\SNMP, REG_BINARY "ScrambleKey",
// shipped as 4B 56 58 31 9D (the same value is built in for when the
// registry cannot be read). The tap masks and default seeds are the
// constants below. Every tool that writes scrambled data must use the same
// key, masks and seeds.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"
#include "kvx/snmp/buffer.h"

class KVX_EXPORT kvx_CompressEncrypt {
public:
  enum EncryptionType { StreamScramble = 1 };

  static constexpr int kKeyLength = 5;
  static constexpr uint32_t kTapsA = 0x72000;  // x^19 + x^18 + x^17 + x^14 + 1
  static constexpr uint32_t kTapsB = 0x1C80;   // x^13 + x^12 + x^11 + x^8 + 1
  static constexpr uint32_t kTapsC = 0x60;     // x^7 + x^6 + 1
  static constexpr uint32_t kSeedA = 0x5A3C9;
  static constexpr uint32_t kSeedB = 0x1B35;
  static constexpr uint32_t kSeedC = 0x4D;

  // Each returns a new buffer of length bytes holding the transformed copy
  // (the caller deletes it); the input is not changed. A type other than
  // StreamScramble returns null, and so does null data with a positive
  // length. A length below 1 gives an empty buffer.
  static kvx_buffer* encrypt(const unsigned char* data, int length, const kvx_buffer* key, EncryptionType type);
  static kvx_buffer* decrypt(const unsigned char* data, int length, const kvx_buffer* key, EncryptionType type);
};
