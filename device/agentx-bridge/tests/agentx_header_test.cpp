// The header reader: fields in either byte order, and the headers that
// cannot start a PDU the bridge may pass on.
#include "agentx_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvx::agentx {
namespace {

// Every byte of the three ids is different, so a field read at the wrong offset or in the wrong
// byte order cannot match by chance.
std::vector<uint8_t> header(uint8_t version, uint8_t type, uint8_t flags, uint32_t payloadLength) {
  std::vector<uint8_t> bytes = {version, type, flags, 0};
  const bool big = (flags & kNetworkByteOrder) != 0;
  // Payload length 0x1234 becomes 00 00 12 34 when big, 34 12 00 00 otherwise.
  for (uint32_t value : {0x01020304u, 0x05060708u, 0x090A0B0Cu, payloadLength})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (big ? 24 - 8 * i : 8 * i)));
  return bytes;
}

TEST(AgentxHeader, FieldsAreReadInTheByteOrderTheFlagsName) {
  // 0x18 sets another bit beside 0x10: the byte order must follow its own bit, not the flags as a
  // whole.
  for (uint8_t flags : {uint8_t{0x00}, uint8_t{0x10}, uint8_t{0x18}}) {
    SCOPED_TRACE(int{flags});
    const std::optional<Header> h = readHeader(header(1, 18, flags, 0x1234));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->version, 1);
    EXPECT_EQ(h->type, 18);
    EXPECT_EQ(h->flags, flags);
    EXPECT_EQ(h->sessionId, 0x01020304u);
    EXPECT_EQ(h->transactionId, 0x05060708u);
    EXPECT_EQ(h->packetId, 0x090A0B0Cu);
    EXPECT_EQ(h->payloadLength, 0x1234u);
    // The header counts too: 20 + 4660 = 4680. readHeader() returns even a size this large;
    // judging it is left to headerFault().
    EXPECT_EQ(h->pduSize(), 20u + 0x1234u);
  }
  EXPECT_FALSE(readHeader(std::vector<uint8_t>(19, 1)));
}

TEST(AgentxHeader, HeadersThatCannotStartAPduAreNamed) {
  // 1480 is the largest payload accepted, as 1480 + 20 = 1500, and 1484 is the next multiple of 4.
  // In 32 bits 0xFFFFFFFC + 20 would wrap to 16 and look short enough, which the last case rules
  // out.
  const struct {
    std::vector<uint8_t> bytes;
    const char* fault;  // empty: acceptable
  } cases[] = {
      {header(1, 1, 0x00, 0), ""},
      {header(1, 18, 0x10, 1480), ""},
      {header(2, 1, 0x00, 0), "version 2 is not 1"},
      {header(1, 0, 0x00, 0), "unknown type 0"},
      {header(1, 19, 0x00, 0), "unknown type 19"},
      {header(1, 5, 0x00, 6), "payload length 6 is not a multiple of 4"},
      {header(1, 5, 0x10, 1484), "payload length 1484 makes the PDU longer than 1500 bytes"},
      // A length read in the wrong byte order is huge, not wrapped.
      {header(1, 5, 0x00, 0xFFFFFFFC), "payload length 4294967292 makes the PDU longer than 1500 bytes"},
  };
  for (const auto& c : cases) {
    const std::optional<Header> h = readHeader(c.bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(headerFault(*h, kMaxPduSize), c.fault);
  }
}

}  // namespace
}  // namespace kvx::agentx
