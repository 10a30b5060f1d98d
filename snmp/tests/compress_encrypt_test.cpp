/*
 * Tests the stream scrambler against an independent model of its generator and checks how its key
 * is chosen. scramble() and unscramble() wrap the library calls and release the buffers they
 * return. Keys are brought to five bytes by repetition or truncation, and an empty or null key
 * selects the registry setting or, failing that, the shipped key. Tests that write this setting
 * must remove it again, because others in the process expect it to be absent.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <fstream>
#include <sstream>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "kvx/regfile/reg_file.h"
#include "kvx/regfile/registry_transfer.h"
#include "kvx/snmp/compress_encrypt.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr auto kScramble = kvx_CompressEncrypt::StreamScramble;

kvx_buffer key(const Bytes& bytes) {
  kvx_buffer buffer(0);
  buffer.write(bytes.data(), 0, static_cast<int>(bytes.size()));
  return buffer;
}

// Takes ownership of the result. Null and an empty buffer both come back as an empty vector, so a
// test that must tell them apart calls the library directly.
Bytes take(kvx_buffer* buffer) {
  std::unique_ptr<kvx_buffer> owned(buffer);
  if (!owned) return {};
  return Bytes(owned->toByteArray(), owned->toByteArray() + owned->getLength());
}

Bytes scramble(const Bytes& data, const kvx_buffer* k) {
  return take(kvx_CompressEncrypt::encrypt(data.data(), static_cast<int>(data.size()), k, kScramble));
}
Bytes unscramble(const Bytes& data, const kvx_buffer* k) {
  return take(kvx_CompressEncrypt::decrypt(data.data(), static_cast<int>(data.size()), k, kScramble));
}

Bytes sample(size_t n) {
  Bytes data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
  return data;
}

// The generator written out step by step from its description, independent
// of the library's structure: registers as 32-bit values, the bits above a
// register's width set by feedback and cleared by plain shifts.
Bytes modelKeystream(std::array<uint8_t, 5> k, size_t n) {
  // The key is cut into 19, 13 and 7 bits; the lowest bit of the fifth byte is not used. For 9, 8,
  // 7, 6, 5 this gives a = 18496, b = 1798 and c = 2.
  uint32_t a = (uint32_t{k[0]} << 11) | (uint32_t{k[1]} << 3) | (k[2] >> 5);
  uint32_t b = ((k[2] & 0x1Fu) << 8) | k[3];
  uint32_t c = k[4] >> 1u;
  // A register at zero would stay there, since without a low bit the step only shifts, so a seed
  // replaces it.
  if (!a) a = kvx_CompressEncrypt::kSeedA;
  if (!b) b = kvx_CompressEncrypt::kSeedB;
  if (!c) c = kvx_CompressEncrypt::kSeedC;
  // Until a register first steps, its starting low bit counts as its last output.
  uint32_t bitB = b & 1, bitC = c & 1;
  auto step = [](uint32_t& r, uint32_t taps, int width) {
    // For width 19 these are bits 19 to 31. Feedback sets them, so the next step shifts a 1 into
    // bit 18; a plain shift clears them again after taking that bit in.
    uint32_t above = ~((1u << width) - 1);
    if (r & 1)
      r = ((r ^ taps) >> 1) | above;
    else
      r = (r >> 1) & ~above;
  };
  Bytes stream(n);
  for (size_t i = 0; i < n; ++i) {
    unsigned byte = 0;
    for (int s = 0; s < 8; ++s) {
      // The low bit of a decides which of b and c advances, while a itself steps either way. The
      // bit is read before the step, which would shift it out, and the register left standing
      // contributes its previous bit again.
      if (a & 1) {
        step(a, kvx_CompressEncrypt::kTapsA, 19);
        bitB = b & 1;
        step(b, kvx_CompressEncrypt::kTapsB, 13);
      } else {
        step(a, kvx_CompressEncrypt::kTapsA, 19);
        bitC = c & 1;
        step(c, kvx_CompressEncrypt::kTapsC, 7);
      }
      // The first bit produced ends up as the highest of the byte.
      byte = (byte << 1) | (bitB ^ bitC);
    }
    stream[i] = static_cast<unsigned char>(byte);
  }
  return stream;
}

TEST(Scrambler, RoundTripsForEveryKeyLength) {
  std::vector<Bytes> keys = {{}, {0x42}, {1, 2}, {9, 8, 7, 6, 5}, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0}};
  Bytes data = sample(1000);
  for (const Bytes& k : keys) {
    kvx_buffer keyBuffer = key(k);
    Bytes scrambled = scramble(data, &keyBuffer);
    ASSERT_EQ(scrambled.size(), data.size());
    // Without this check a scrambler that changed nothing would also pass the round trip.
    EXPECT_NE(scrambled, data) << "key of " << k.size() << " bytes";
    EXPECT_EQ(unscramble(scrambled, &keyBuffer), data) << "key of " << k.size() << " bytes";
  }
}

TEST(Scrambler, OutputMatchesTheGeneratorModel) {
  struct Case {
    Bytes key;
    std::array<uint8_t, 5> expanded;
  };
  Case cases[] = {
      {{9, 8, 7, 6, 5}, {9, 8, 7, 6, 5}},
      {{0xAB}, {0xAB, 0xAB, 0xAB, 0xAB, 0xAB}},
      {{0x12, 0x34}, {0x12, 0x34, 0x12, 0x34, 0x12}},
      {{1, 2, 3}, {1, 2, 3, 1, 2}},
      {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5}},
      {{0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}},  // every register on its default seed
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  // Scrambling zeros leaves the bare keystream as output, which can be compared with the model
  // directly.
  Bytes zeros(64, 0);
  for (const Case& c : cases) {
    kvx_buffer keyBuffer = key(c.key);
    EXPECT_EQ(scramble(zeros, &keyBuffer), modelKeystream(c.expanded, zeros.size())) << c.key.size();
  }
}

TEST(Scrambler, ShortKeysRepeatFromTheFirstByte) {
  Bytes data = sample(200);
  kvx_buffer two = key({0x5A, 0xC3});
  kvx_buffer five = key({0x5A, 0xC3, 0x5A, 0xC3, 0x5A});
  EXPECT_EQ(scramble(data, &two), scramble(data, &five));
  kvx_buffer eight = key({1, 2, 3, 4, 5, 6, 7, 8});
  kvx_buffer firstFive = key({1, 2, 3, 4, 5});
  EXPECT_EQ(scramble(data, &eight), scramble(data, &firstFive));
  // The last byte differs in a bit that counts: 5 and 6 shift down to 2 and 3. With 4 and 5 both
  // would give 2 and the outputs would be equal.
  kvx_buffer other = key({1, 2, 3, 4, 6});
  EXPECT_NE(scramble(data, &firstFive), scramble(data, &other));
}

// The device's default scramble key setting, set for one test and removed
// again.
class DefaultKeySetting {
public:
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow. The key stays open until the destructor.
  DefaultKeySetting() {
    using namespace kvx::platform;
    EXPECT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\SNMP", &key_), 0u);
  }
  // Runs on an early return from a failed assertion as well, so the value does not leak into later
  // tests.
  ~DefaultKeySetting() {
    // Gone already is as good: not every test writes the value.
    const uint32_t deleted = kvx::platform::regDeleteValue(key_, u"ScrambleKey");
    EXPECT_TRUE(deleted == 0 || deleted == kvx::platform::error::kFileNotFound) << deleted;
    kvx::platform::regCloseKey(key_);
  }
  void set(uint32_t type, const Bytes& value) {
    EXPECT_EQ(kvx::platform::regSetValue(key_, u"ScrambleKey", type, value.data(), static_cast<uint32_t>(value.size())),
              0u);
  }

private:
  kvx::platform::HKEY key_ = nullptr;
};

const Bytes kShippedKey = {0x4B, 0x56, 0x58, 0x31, 0x9D};

TEST(Scrambler, EmptyKeyMeansTheDeviceDefaultKeySetting) {
  Bytes data = sample(100);
  kvx_buffer empty(0);
  kvx_buffer shipped = key(kShippedKey);
  EXPECT_EQ(scramble(data, &empty), scramble(data, &shipped)) << "no setting: the shipped key";
  EXPECT_EQ(scramble(data, nullptr), scramble(data, &shipped));

  // Comes after the two checks that need the setting to be absent. From here the value changes
  // between calls and the output must follow, so the library may not keep the first value it read.
  DefaultKeySetting setting;
  struct Case {
    Bytes value;
    Bytes equivalent;
  };
  for (const Case& c : {Case{{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}}, Case{{7, 8}, {7, 8, 7, 8, 7}},
                        Case{{9, 8, 7, 6, 5, 4, 3}, {9, 8, 7, 6, 5}}}) {
    setting.set(kvx::platform::REG_BINARY, c.value);
    kvx_buffer equivalent = key(c.equivalent);
    EXPECT_EQ(scramble(data, &empty), scramble(data, &equivalent)) << c.value.size() << " bytes";
  }
  setting.set(kvx::platform::REG_BINARY, {});
  EXPECT_EQ(scramble(data, &empty), scramble(data, &shipped)) << "an empty setting: the shipped key";
  setting.set(kvx::platform::REG_DWORD, {1, 2, 3, 4});
  EXPECT_EQ(scramble(data, &empty), scramble(data, &shipped)) << "a setting of the wrong type: the shipped key";
}

TEST(Scrambler, DefaultDeviceRegistryShipsTheBuiltInKey) {
  std::ifstream file(KVX_DEFAULT_DEVICE_REG, std::ios::binary);
  ASSERT_TRUE(file) << KVX_DEFAULT_DEVICE_REG;
  std::stringstream text;
  text << file.rdbuf();
  auto parsed = kvx::regfile::parseRegFile(text.str(), kvx::platform::CodePage::ansi());
  ASSERT_TRUE(std::holds_alternative<kvx::regfile::RegFile>(parsed));
  ASSERT_FALSE(kvx::regfile::applyRegFile(std::get<kvx::regfile::RegFile>(parsed)).has_value());

  kvx::platform::HKEY snmp = nullptr;
  ASSERT_EQ(kvx::platform::regOpenKey(kvx::platform::HKEY_LOCAL_MACHINE, u"Software\\Velmora\\SNMP", &snmp), 0u);
  uint8_t value[16];
  // The size goes in as the room in value and comes back as the number of bytes stored, which the
  // comparison below relies on.
  uint32_t type = 0, size = sizeof value;
  ASSERT_EQ(kvx::platform::regQueryValue(snmp, u"ScrambleKey", &type, value, &size), 0u);
  EXPECT_EQ(type, kvx::platform::REG_BINARY);
  EXPECT_EQ(Bytes(value, value + size), kShippedKey);
  // Applying the file wrote the real setting, so it is deleted here for the tests that count on
  // its absence.
  EXPECT_EQ(kvx::platform::regDeleteValue(snmp, u"ScrambleKey"), 0u);
  kvx::platform::regCloseKey(snmp);
}

// No data with length 0 is valid input and gives an empty buffer, whereas null data with length 4,
// or an unknown type, gives null.
TEST(Scrambler, EdgeInputs) {
  kvx_buffer k = key({1, 2, 3, 4, 5});
  std::unique_ptr<kvx_buffer> empty(kvx_CompressEncrypt::encrypt(nullptr, 0, &k, kScramble));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getLength(), 0);
  unsigned char byte = 1;
  EXPECT_EQ(kvx_CompressEncrypt::encrypt(&byte, 1, &k, static_cast<kvx_CompressEncrypt::EncryptionType>(2)), nullptr);
  EXPECT_EQ(kvx_CompressEncrypt::decrypt(&byte, 1, &k, static_cast<kvx_CompressEncrypt::EncryptionType>(0)), nullptr);
  EXPECT_EQ(kvx_CompressEncrypt::encrypt(nullptr, 4, &k, kScramble), nullptr);
}

TEST(Scrambler, EachCallStartsFromTheKey) {
  Bytes data = sample(300);
  kvx_buffer k = key({7, 7, 7});
  Bytes first = scramble(data, &k);
  EXPECT_EQ(scramble(data, &k), first);
  EXPECT_EQ(data, sample(300)) << "the input is not changed";
  // A prefix scrambles to the prefix of the output.
  Bytes half(data.begin(), data.begin() + 150);
  // Holds because a keystream byte depends only on the key and its position, not on the total
  // length.
  EXPECT_EQ(scramble(half, &k), Bytes(first.begin(), first.begin() + 150));
}

// Two different keys run at once, so generator state shared between calls would mix the streams.
// The expected outputs are computed before the threads start, and the workers only count
// mismatches.
TEST(Scrambler, ConcurrentCallsDoNotDisturbEachOther) {
  Bytes data = sample(4096);
  kvx_buffer keyA = key({1, 2, 3, 4, 5});
  kvx_buffer keyB = key({0xF0, 0x0F});
  Bytes expectedA = scramble(data, &keyA);
  Bytes expectedB = scramble(data, &keyB);
  std::atomic<int> mismatches{0};
  auto worker = [&](const kvx_buffer* k, const Bytes& expected) {
    for (int i = 0; i < 200; ++i)
      if (scramble(data, k) != expected) ++mismatches;
  };
  // std::thread copies its arguments, so std::cref is what passes the expected bytes by reference.
  std::thread a(worker, &keyA, std::cref(expectedA));
  std::thread b(worker, &keyB, std::cref(expectedB));
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
