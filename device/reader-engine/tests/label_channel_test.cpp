// The inbox messages: what decodes and what does not. Any process of the
// instance can write an inbox, so every malformed message must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "kvx/reader/label_channel.h"

namespace kvx::reader::channel {
namespace {

// A valid message that the tests then damage or vary. The default label is 13 bytes long, which
// the length cases rely on: 14 and 12 are each off by one.
std::vector<uint8_t> label(std::string_view bytes = "4006381333931", std::string_view replyTo = "KVXSCAN.1.0") {
  return encodeLabel(7, {9, 1, Source::Image, bytes}, replyTo);
}

TEST(LabelChannel, ALabelRoundTrips) {
  const auto message = label();
  const auto request = decodeRequest(message);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, Kind::Label);
  EXPECT_EQ(request->sequence, 7u);
  EXPECT_EQ(request->symbology, 9u);
  EXPECT_EQ(request->dataType, 1u);
  EXPECT_EQ(request->source, Source::Image);
  EXPECT_EQ(request->replyTo, "KVXSCAN.1.0");
  EXPECT_EQ(request->label, "4006381333931");
}

// Each case spoils one thing in a message that is otherwise valid, so a refusal can be put down to
// that one check.
TEST(LabelChannel, MalformedRequestsAreRefused) {
  using Damage = std::function<void(std::vector<uint8_t>&)>;
  // Builds a damage that overwrites width bytes at offset with the low bytes of value. On a
  // little-endian machine, version 2 with width 2 writes the bytes 02 00 and leaves the
  // neighbouring fields alone.
  auto field = [](size_t offset, uint32_t value, size_t width) -> Damage {
    return [=](std::vector<uint8_t>& m) { std::memcpy(m.data() + offset, &value, width); };
  };
  const size_t replyAt = offsetof(RequestHeader, replyTo);
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"empty", [](auto& m) { m.clear(); }},
      {"short header", [](auto& m) { m.resize(sizeof(RequestHeader) - 1); }},
      {"magic", field(0, 0x12345678, 4)},
      {"version", field(4, 2, 2)},
      {"kind", field(6, 9, 2)},
      {"reply kind", field(6, static_cast<uint32_t>(Kind::Reply), 2)},
      {"source", field(offsetof(RequestHeader, source), 7, 2)},
      {"length above the payload", field(offsetof(RequestHeader, labelLength), 14, 4)},
      {"length below the payload", field(offsetof(RequestHeader, labelLength), 12, 4)},
      {"huge length", field(offsetof(RequestHeader, labelLength), 0xFFFFFFFF, 4)},
      {"trailing byte", [](auto& m) { m.push_back(0); }},
      {"unterminated reply name", [&](auto& m) { std::memset(m.data() + replyAt, 'A', kReplyNameSize); }},
      {"foreign reply mailbox",
       [&](auto& m) {
         // The 13 bytes copied next carry no terminator, so the field is cleared first. Otherwise
         // the message could be refused for an unterminated name rather than a foreign one.
         std::memset(m.data() + replyAt, 0, kReplyNameSize);
         std::memcpy(m.data() + replyAt, "AGENTX_MASTER", 13);
       }},
      {"reply name with a space", [&](auto& m) { m[replyAt + 9] = ' '; }},
  };
  for (const auto& c : cases) {
    // A fresh message for each case, so damage does not add up.
    auto message = label();
    c.damage(message);
    EXPECT_FALSE(decodeRequest(message)) << c.what;
  }
}

TEST(LabelChannel, OversizedLabelsAndForeignReplyNamesAreNotEncoded) {
  // The limit is inclusive: kMaxLabelBytes bytes are encoded, one more gives an empty message. An
  // empty result is how the encoders report a refusal.
  EXPECT_TRUE(label(std::string(kMaxLabelBytes, 'x')).size() > 0);
  EXPECT_TRUE(label(std::string(kMaxLabelBytes + 1, 'x')).empty());
  EXPECT_TRUE(label("x", "AGENTX_MASTER").empty());
  // A status question without a reply mailbox is refused, while a label may go without one, as the
  // last check shows.
  EXPECT_TRUE(encodeStatusQuestion(1, "").empty());
  EXPECT_FALSE(label("x", "").empty());  // no answer wanted
}

TEST(LabelChannel, StatusQuestionsNeedAnAnswerMailboxAndNoPayload) {
  const auto question = decodeRequest(encodeStatusQuestion(3, "KVXSCAN.9.9"));
  ASSERT_TRUE(question);
  EXPECT_EQ(question->kind, Kind::Status);
  EXPECT_EQ(question->replyTo, "KVXSCAN.9.9");
  auto withPayload = encodeStatusQuestion(3, "KVXSCAN.9.9");
  withPayload.push_back('x');
  const uint32_t one = 1;
  // The length is raised to match the added byte. Left at 0, the message would be refused for the
  // mismatch, and the rule that a question carries no payload would go untested.
  std::memcpy(withPayload.data() + offsetof(RequestHeader, labelLength), &one, sizeof one);
  EXPECT_FALSE(decodeRequest(withPayload));
  auto anonymous = encodeStatusQuestion(3, "KVXSCAN.9.9");
  // The encoder refuses an empty reply name, so the name is wiped from a finished message to put
  // the question to the decoder.
  std::memset(anonymous.data() + offsetof(RequestHeader, replyTo), 0, kReplyNameSize);
  EXPECT_FALSE(decodeRequest(anonymous));
}

TEST(LabelChannel, RepliesRoundTripAndBadOnesAreRefused) {
  DeviceStatus status{};
  status.queuedLabels = 4;
  std::strcpy(status.serialPort, "/dev/ttyS0");
  const auto reply = decodeReply(encodeReply(11, Outcome::Accepted, &status));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->sequence, 11u);
  ASSERT_TRUE(reply->status);
  EXPECT_EQ(reply->status->queuedLabels, 4u);
  EXPECT_STREQ(reply->status->serialPort, "/dev/ttyS0");

  // A null status is left out of the reply, and the decoder then returns none instead of a zeroed
  // one.
  const auto refused = decodeReply(encodeReply(12, Outcome::TriggerOff, nullptr));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->outcome, Outcome::TriggerOff);
  EXPECT_FALSE(refused->status);

  auto bad = encodeReply(13, Outcome::Accepted, nullptr);
  // The message keeps its right length, so only the value of the outcome can get it refused.
  bad[12] = 99;  // outcome
  EXPECT_FALSE(decodeReply(bad));
  auto cut = encodeReply(14, Outcome::Accepted, &status);
  // With one byte of the status missing, the reply is refused as a whole, not taken for one
  // without a status.
  cut.pop_back();
  EXPECT_FALSE(decodeReply(cut));
}

}  // namespace
}  // namespace kvx::reader::channel
