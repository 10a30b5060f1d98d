// The book the bridge keeps of a sub-agent: session ids rewritten both ways
// once a session was re-opened under another id, registrations kept and
// dropped as the agent answers, answers of an agent that went away never
// passed on, and the agent's part played while it is away.
#include "session_book.h"

#include <gtest/gtest.h>

#include "agentx_header.h"
#include "agentx_test_pdus.h"

namespace kvx::agentx {
namespace {

using namespace kvx::agentx::test;

// The subtree openAndRegister puts in the book. The tests use siblings ending in 101 and 102 for
// registrations that must be refused or withdrawn, so subtrees() shows which of them was kept.
const std::vector<uint32_t> kTree = {1, 3, 6, 1, 4, 1, 79931, 100};

// The agent's answer to the request numbered `packet`: after the header an uptime of 0, the error,
// and an index of 0. The packet id is what ties it to its request, so it must repeat the number of
// the PDU it answers.
PduBytes response(bool big, uint32_t session, uint32_t packet, uint16_t error) {
  return PduWriter(kResponse, big, session, 0, packet).u32(0).u16(error).u16(0).finish();
}
// registerPdu takes no packet id, so the number is written over the finished header. Requests
// under way in a session need numbers of their own, or their answers could not be told apart.
PduBytes registerAt(bool big, uint32_t session, uint32_t packet, const std::vector<uint32_t>& tree) {
  PduBytes pdu = registerPdu(big, session, tree);
  writeField(pdu, kPacketIdOffset, packet);
  return pdu;
}
// The four single bytes before the OID are laid out as in a Register: the second is the priority,
// and a zero in the third means no range.
PduBytes unregisterAt(bool big, uint32_t session, uint32_t packet, const std::vector<uint32_t>& tree) {
  return PduWriter(kUnregister, big, session, 0, packet).u8(0).u8(127).u8(0).u8(0).oid(tree).finish();
}
PduBytes getFrom(bool big, uint32_t session, uint32_t packet) {
  return PduWriter(kGet, big, session, 7, packet).oid(kTree).oid({}).finish();
}
// The flag tells a reader that a context string stands before the rest of the body, so it belongs
// only on a PDU built with octets() first.
PduBytes withContextFlag(PduBytes pdu) {
  pdu[2] |= kNonDefaultContext;
  return pdu;
}
uint32_t sessionOf(const PduBytes& pdu) { return readField(pdu, kSessionIdOffset); }

// Opens session `agentId` in the book and registers kTree in it.
void openAndRegister(SessionBook& book, bool big, uint32_t agentId) {
  // The Open and the Register use up packets 1 and 2, so callers number their own requests from 3.
  // A failed ASSERT leaves only this helper; the calling test runs on.
  PduBytes open = openPdu(big, "test");
  ASSERT_TRUE(book.toAgent(open));
  // The session gets its id from the header of this answer, so `agentId` becomes both the id the
  // sub-agent knows and the one the agent uses.
  PduBytes opened = response(big, agentId, 1, 0);
  book.fromAgent(opened);
  PduBytes reg = registerAt(big, agentId, 2, kTree);
  ASSERT_TRUE(book.toAgent(reg));
  PduBytes registered = response(big, agentId, 2, 0);
  book.fromAgent(registered);
}

// A request going through toAgent changes nothing in subtrees() by itself; the agent's answer,
// passed to fromAgent, decides. The byte order of the PDUs must make no difference, hence both
// runs.
TEST(SessionBook, KeepsWhatTheAgentAcceptedAndDropsWhatWasUnregisteredOrRefused) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    SessionBook book;
    openAndRegister(book, big, 5);
    // Refused: not kept, and said.
    PduBytes refused = registerAt(big, 5, 3, {1, 3, 6, 1, 4, 1, 79931, 101});
    // Passing the request on succeeds even though the agent is going to refuse it; the refusal is
    // known only once the answer with the same packet id, 3, comes back.
    ASSERT_TRUE(book.toAgent(refused));
    PduBytes no = response(big, 5, 3, kDuplicateRegistration);
    book.fromAgent(no);
    EXPECT_EQ(book.subtrees(), std::vector<std::string>{"1.3.6.1.4.1.79931.100"});
    EXPECT_NE(book.lastError().find("1.3.6.1.4.1.79931.101 (error 263)"), std::string::npos) << book.lastError();
    ASSERT_EQ(book.sessions().size(), 1u);
    EXPECT_EQ(book.sessions()[0].subAgentId, 5u);

    PduBytes unregister = unregisterAt(big, 5, 4, kTree);
    ASSERT_TRUE(book.toAgent(unregister));
    PduBytes done = response(big, 5, 4, 0);
    book.fromAgent(done);
    EXPECT_TRUE(book.subtrees().empty());

    // A Close answered ends the session.
    PduBytes close = PduWriter(kClose, big, 5, 0, 6).u8(5).u8(0).u8(0).u8(0).finish();
    ASSERT_TRUE(book.toAgent(close));
    PduBytes closed = response(big, 5, 6, 0);
    book.fromAgent(closed);
    EXPECT_TRUE(book.empty());
  }
}

// The sub-agent goes on using session 5 while the agent uses 0x01020309. The four bytes of the new
// id all differ, so writing it in the wrong byte order would show.
TEST(SessionBook, AfterTheAgentCameBackSessionIdsAreRewrittenBothWaysInTheirByteOrder) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    SessionBook book;
    openAndRegister(book, big, 5);
    // Nothing comes back because both the Open and the Register were already answered. The session
    // stays in the book, with 0 standing for no agent id.
    EXPECT_TRUE(book.agentLost().empty());
    ASSERT_EQ(book.sessions().size(), 1u);
    EXPECT_EQ(book.sessions()[0].agentId, 0u);
    // What the replay does once the agent answered the Open with a new id.
    book.sessions()[0].agentId = 0x01020309;

    // fromAgent rewrites the PDU it is given, 0x01020309 to 5. The answer built from it therefore
    // carries 5, and toAgent turns that back into 0x01020309.
    PduBytes get = getFrom(big, 0x01020309, 40);
    book.fromAgent(get);
    EXPECT_EQ(sessionOf(get), 5u);
    EXPECT_EQ(PduReader(get).bigEndian(), big);
    PduBytes answer = answerGet(get, "x");
    ASSERT_TRUE(book.toAgent(answer));
    EXPECT_EQ(sessionOf(answer), 0x01020309u);
    EXPECT_EQ(readField(answer, kPacketIdOffset), 40u);
    EXPECT_EQ(book.served(), 1u);
    // Only the id changes.
    PduBytes expected = answerGet(getFrom(big, 5, 40), "x");
    // Built for session 5 and patched at the id alone, so comparing whole PDUs shows that no other
    // byte was touched.
    writeField(expected, kSessionIdOffset, 0x01020309);
    EXPECT_EQ(answer, expected);
  }
}

TEST(SessionBook, AnAnswerToARequestOfAnAgentThatWentAwayIsNotPassedOn) {
  SessionBook book;
  openAndRegister(book, false, 5);
  PduBytes get = getFrom(false, 5, 40);
  book.fromAgent(get);
  (void)book.agentLost();
  // With an agent id in place again, the refusal below comes from the request being forgotten in
  // agentLost, not from the session lacking an id.
  book.sessions()[0].agentId = 6;
  PduBytes late = answerGet(get, "late");
  EXPECT_FALSE(book.toAgent(late));
  // Nor twice, nor one nobody asked.
  PduBytes get2 = getFrom(false, 6, 41);
  book.fromAgent(get2);
  PduBytes answer = answerGet(get2, "once");
  EXPECT_TRUE(book.toAgent(answer));
  PduBytes again = answerGet(get2, "twice");
  // The first answer used up request 41, so a second finds nothing to match. served() counts only
  // the answer that was passed on.
  EXPECT_FALSE(book.toAgent(again));
  EXPECT_EQ(book.served(), 1u);
}

TEST(SessionBook, RequestsTheAgentLeftUnansweredAreAnsweredInItsPlace) {
  SessionBook book;
  PduBytes open = openPdu(true, "test");
  ASSERT_TRUE(book.toAgent(open));
  // The agent went away before it answered the Open.
  std::vector<PduBytes> answers = book.agentLost();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0][1], kResponse);
  EXPECT_EQ(responseErrorOf(answers[0]), 0);
  // The book had to make up this id, as no agent ever gave one. It must not be 0, which marks a
  // session without an agent id.
  const uint32_t id = sessionOf(answers[0]);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(PduReader(answers[0]).bigEndian(), true);

  PduBytes reg = registerAt(true, id, 2, kTree);
  ASSERT_TRUE(book.toAgent(reg));
  // Only the Register comes back, since the Open was settled by the first call. Answering it with
  // success also means keeping it, as subtrees() shows.
  answers = book.agentLost();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(responseErrorOf(answers[0]), 0);
  EXPECT_EQ(readField(answers[0], kPacketIdOffset), 2u);
  EXPECT_EQ(book.subtrees(), std::vector<std::string>{"1.3.6.1.4.1.79931.100"});
}

// The cases share one book and run in order: the duplicate needs the first registration, and the
// second unregister fails only because the one before it succeeded.
TEST(SessionBook, WhileTheAgentIsAwayTheBookAnswersAsTheAgentWould) {
  SessionBook book;
  const std::optional<PduBytes> opened = book.answerInPlace(openPdu(false, "early"));
  ASSERT_TRUE(opened);
  const uint32_t id = sessionOf(*opened);
  const std::vector<uint32_t> other = {1, 3, 6, 1, 4, 1, 79931, 102};
  const struct {
    const char* what;
    PduBytes pdu;
    std::optional<uint16_t> error;  // empty: no answer
  } cases[] = {
      {"register", registerAt(false, id, 2, kTree), 0},
      {"register the same again", registerAt(false, id, 3, kTree), kDuplicateRegistration},
      {"register another", registerAt(false, id, 4, other), 0},
      {"unregister it", unregisterAt(false, id, 5, other), 0},
      {"unregister it again", unregisterAt(false, id, 6, other), kUnknownRegistration},
      {"register in a session never opened", registerAt(false, id + 1, 7, other), kNotOpen},
      {"an answer to a request of the agent", answerGet(getFrom(false, id, 9), "x"), std::nullopt},
      {"anything else", PduWriter(13, false, id, 0, 8).finish(), kProcessingError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<PduBytes> answer = book.answerInPlace(c.pdu);
    ASSERT_EQ(answer.has_value(), c.error.has_value());
    // Both sides agree that there is no answer here, so there is nothing to dereference below.
    if (!answer) continue;
    EXPECT_EQ(responseErrorOf(*answer), c.error);
    EXPECT_EQ(readField(*answer, kPacketIdOffset), readField(c.pdu, kPacketIdOffset));
    EXPECT_EQ(sessionOf(*answer), sessionOf(c.pdu));
  }
  // The sibling ending in 102 was registered and withdrawn again, which leaves kTree alone.
  EXPECT_EQ(book.subtrees(), std::vector<std::string>{"1.3.6.1.4.1.79931.100"});
  ASSERT_EQ(book.sessions().size(), 1u);
  EXPECT_EQ(book.sessions()[0].agentId, 0u);
}

// A nonzero third byte names the sub-identifier that is a range, and its upper bound follows the
// OID: with 9, the ninth value 1 and the bound 5 give [1-5].
TEST(SessionBook, RegistrationsAreReadWithContextPrefixAndRange) {
  const struct {
    PduBytes pdu;
    const char* subtree;
  } cases[] = {
      {registerPdu(false, 1, kTree), "1.3.6.1.4.1.79931.100"},
      // prefix 4: 1.3.6.1.4, then 1.79931
      {PduWriter(kRegister, true, 1, 0, 2).u8(0).u8(127).u8(0).u8(0).u8(2).u8(4).u8(0).u8(0).u32(1).u32(79931).finish(),
       "1.3.6.1.4.1.79931"},
      // range on the 9th sub-identifier, up to 5
      {PduWriter(kRegister, false, 1, 0, 2)
           .u8(0).u8(127).u8(9).u8(0)
           .oid({1, 3, 6, 1, 4, 1, 79931, 100, 1})
           .u32(5)
           .finish(),
       "1.3.6.1.4.1.79931.100.[1-5]"},
      {withContextFlag(PduWriter(kRegister, false, 1, 0, 2).octets("ctx").u8(0).u8(127).u8(0).u8(0).oid(kTree).finish()),
       "1.3.6.1.4.1.79931.100 (context ctx)"},
  };
  for (const auto& c : cases) {
    const std::optional<Registration> registration = readRegistration(c.pdu);
    ASSERT_TRUE(registration) << c.subtree;
    EXPECT_EQ(registration->subtree, c.subtree);
  }
  // A body cut short is not read.
  PduBytes cut = registerPdu(false, 1, kTree);
  // The header is whole and still states the full payload length, but only 10 body bytes remain:
  // the four fixed ones and six of the OID.
  cut.resize(kHeaderSize + 10);
  EXPECT_FALSE(readRegistration(cut));
}

}  // namespace
}  // namespace kvx::agentx
