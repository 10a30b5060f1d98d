#include "kvx/snmp/compress_encrypt.h"

#include <array>

#include "scramble_key.h"

namespace {

// One shift register held in 32 bits. A feedback step XORs the taps in,
// shifts right and fills every bit above the width with ones; a plain step
// shifts right and clears them. The ones left above the width by a feedback
// step enter the register's top bit on the next feedback step.
struct ShiftRegister {
  uint32_t value;
  uint32_t taps;
  uint32_t widthMask;

  ShiftRegister(uint32_t seed, uint32_t defaultSeed, uint32_t tapMask, int width)
      : value(seed ? seed : defaultSeed), taps(tapMask), widthMask((1u << width) - 1) {}

  void feedback() { value = ((value ^ taps) >> 1) | ~widthMask; }
  void shift() { value = (value >> 1) & widthMask; }

  // Clocks the register and returns the bit it shifted out.
  uint32_t clock() {
    uint32_t bit = value & 1;
    if (bit)
      feedback();
    else
      shift();
    return bit;
  }
};

class Keystream {
public:
  explicit Keystream(const std::array<uint8_t, 5>& k)
      : a_((uint32_t{k[0]} << 11) | (uint32_t{k[1]} << 3) | (k[2] >> 5), kvx_CompressEncrypt::kSeedA,
           kvx_CompressEncrypt::kTapsA, 19),
        b_(((uint32_t{k[2]} & 0x1F) << 8) | k[3], kvx_CompressEncrypt::kSeedB, kvx_CompressEncrypt::kTapsB, 13),
        c_(k[4] >> 1, kvx_CompressEncrypt::kSeedC, kvx_CompressEncrypt::kTapsC, 7),
        b_bit_(b_.value & 1),
        c_bit_(c_.value & 1) {}

  // Eight steps, the first giving the most significant bit.
  uint8_t nextByte() {
    uint32_t byte = 0;
    for (int step = 0; step < 8; ++step) {
      if (a_.value & 1) {
        a_.feedback();
        b_bit_ = b_.clock();
      } else {
        a_.shift();
        c_bit_ = c_.clock();
      }
      byte = (byte << 1) | (b_bit_ ^ c_bit_);
    }
    return static_cast<uint8_t>(byte);
  }

private:
  ShiftRegister a_, b_, c_;
  uint32_t b_bit_, c_bit_;
};

// The key's first five bytes, a shorter key repeated from its first byte;
// the device's default key when it is empty.
std::array<uint8_t, 5> expandKey(const kvx_buffer* key) {
  int length = key ? key->getLength() : 0;
  if (length <= 0) return kvx::snmp::defaultScrambleKey();
  std::array<uint8_t, 5> k{};
  const unsigned char* bytes = key->toByteArray();
  for (int i = 0; i < 5; ++i) k[i] = i < length ? bytes[i] : k[i - length];
  return k;
}

kvx_buffer* scramble(const unsigned char* data, int length, const kvx_buffer* key,
                     kvx_CompressEncrypt::EncryptionType type) {
  if (type != kvx_CompressEncrypt::StreamScramble) return nullptr;
  if (length < 1) return new kvx_buffer(0);
  if (!data) return nullptr;
  Keystream keystream(expandKey(key));
  auto* out = new kvx_buffer(length);
  out->setLength(length);
  unsigned char* bytes = out->toByteArray();
  for (int i = 0; i < length; ++i) bytes[i] = data[i] ^ keystream.nextByte();
  return out;
}

}  // namespace

kvx_buffer* kvx_CompressEncrypt::encrypt(const unsigned char* data, int length, const kvx_buffer* key,
                                         EncryptionType type) {
  return scramble(data, length, key, type);
}

kvx_buffer* kvx_CompressEncrypt::decrypt(const unsigned char* data, int length, const kvx_buffer* key,
                                         EncryptionType type) {
  return scramble(data, length, key, type);
}
