/*
 * Checks the growable byte buffer: how length and capacity move apart, when the block is replaced,
 * and what copies share. Writes add to the length and enlarge the block in steps of 100, while
 * setLength() allocates exactly what is asked and keeps the block when the length already fits.
 * The exact capacities are part of the expected behaviour, not just lower bounds.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "kvx/snmp/buffer.h"

namespace {

// Byte i is i + 1, wrapping after 255, so a shifted or missing byte shows up in a comparison.
std::vector<unsigned char> pattern(size_t n) {
  std::vector<unsigned char> bytes(n);
  std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(1));
  return bytes;
}

TEST(Buffer, StartsEmptyWithTheCapacityAsked) {
  kvx_buffer standard;
  EXPECT_EQ(standard.getLength(), 0);
  EXPECT_EQ(standard.getCapacity(), 100);
  kvx_buffer sized(7);
  EXPECT_EQ(sized.getCapacity(), 7);
  // Even a buffer of capacity 0 must hand out a pointer that is not null.
  EXPECT_NE(kvx_buffer(0).toByteArray(), nullptr);
}

TEST(Buffer, WriteGrowsInStepsOfOneHundred) {
  struct Case {
    int initialCapacity;
    int written;
    int expectedCapacity;
  };
  // Steps are added to the current capacity, not rounded to a multiple of 100: 5 grows to 105 and
  // then 205, which holds 205 bytes exactly.
  for (Case c : {Case{100, 250, 300}, Case{100, 100, 100}, Case{100, 101, 200}, Case{0, 1, 100}, Case{5, 205, 205}}) {
    kvx_buffer buffer(c.initialCapacity);
    auto bytes = pattern(static_cast<size_t>(c.written));
    buffer.write(bytes.data(), 0, c.written);
    EXPECT_EQ(buffer.getLength(), c.written);
    EXPECT_EQ(buffer.getCapacity(), c.expectedCapacity) << "capacity " << c.initialCapacity << ", " << c.written;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.toByteArray()));
  }
}

TEST(Buffer, WriteByteAddsOneStepWhenFull) {
  kvx_buffer buffer;
  for (int i = 0; i < 100; ++i) buffer.writeByte(static_cast<unsigned char>(i));
  EXPECT_EQ(buffer.getCapacity(), 100);
  buffer.writeByte(0xAB);
  EXPECT_EQ(buffer.getCapacity(), 200);
  EXPECT_EQ(buffer.getLength(), 101);
  EXPECT_EQ(buffer.toByteArray()[99], 99);
  EXPECT_EQ(buffer.toByteArray()[100], 0xAB);
}

TEST(Buffer, WriteTakesTheBytesFromTheOffset) {
  const unsigned char source[] = {1, 2, 3, 4, 5};
  kvx_buffer buffer;
  buffer.write(source, 3, 2);
  buffer.write(source, 0, 0);
  // Zero and negative counts add nothing, so the length below stays 2.
  buffer.write(source, 0, -4);
  ASSERT_EQ(buffer.getLength(), 2);
  EXPECT_EQ(buffer.toByteArray()[0], 4);
  EXPECT_EQ(buffer.toByteArray()[1], 5);
}

TEST(Buffer, WriteOfItsOwnBytesSurvivesGrowth) {
  kvx_buffer buffer(100);
  auto bytes = pattern(100);
  buffer.write(bytes.data(), 0, 100);
  // The source is the buffer's own block, and this write has to grow it. The old block must
  // therefore stay alive until its bytes have been copied.
  buffer.write(buffer.toByteArray(), 0, 100);
  ASSERT_EQ(buffer.getLength(), 200);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.toByteArray() + 100));
}

TEST(Buffer, SetLengthKeepsTheBlockOrReallocatesExactly) {
  kvx_buffer buffer;
  auto bytes = pattern(50);
  buffer.write(bytes.data(), 0, 50);
  unsigned char* block = buffer.toByteArray();
  buffer.setLength(0);
  EXPECT_EQ(buffer.getLength(), 0);
  EXPECT_EQ(buffer.getCapacity(), 100);
  EXPECT_EQ(buffer.toByteArray(), block);
  buffer.setLength(30);
  EXPECT_EQ(buffer.toByteArray()[29], 30) << "shrinking and growing the length keeps the bytes";
  // Past the capacity, setLength() allocates 157 and not the 200 that a write would reach.
  buffer.setLength(157);
  EXPECT_EQ(buffer.getCapacity(), 157);
  EXPECT_EQ(buffer.getLength(), 157);
  buffer.reset();
  EXPECT_EQ(buffer.getLength(), 0);
  EXPECT_EQ(buffer.getCapacity(), 157);
}

TEST(Buffer, CopiesAreIndependent) {
  kvx_buffer original(40);
  auto bytes = pattern(10);
  original.write(bytes.data(), 0, 10);
  kvx_buffer copy(original);
  EXPECT_EQ(copy.getLength(), 10);
  EXPECT_EQ(copy.getCapacity(), 40);
  EXPECT_NE(copy.toByteArray(), original.toByteArray());
  copy.toByteArray()[0] = 99;
  EXPECT_EQ(original.toByteArray()[0], 1);

  // This one starts with capacity 100, so finding 40 afterwards shows that assignment takes the
  // source's capacity too.
  kvx_buffer assigned;
  assigned = original;
  EXPECT_EQ(assigned.getLength(), 10);
  EXPECT_EQ(assigned.getCapacity(), 40);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), assigned.toByteArray()));
}

}  // namespace
