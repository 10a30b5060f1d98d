// The books on disk: what a bridge saves comes back as it was (ids the
// sub-agent knows, Open and Register PDUs, in either byte order), and a
// file that is missing or damaged is refused rather than half read.
#include "book_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "agentx_header.h"
#include "agentx_test_pdus.h"
#include "test_instance.h"

namespace kvx::agentx {
namespace {

using namespace kvx::agentx::test;

// The agent id 77 is there to be lost: a reader that brought it back would fail the check for 0.
// Key and subtree come from readRegistration(), so they belong to the PDU stored beside them; its
// result is used unchecked because registerPdu() writes a complete body.
BookedSession sessionWith(bool big, uint32_t id, const std::vector<std::vector<uint32_t>>& trees) {
  BookedSession session{id, 77, openPdu(big, "saved"), {}};
  for (const auto& tree : trees) session.registrations.push_back(*readRegistration(registerPdu(big, id, tree)));
  return session;
}

TEST(BookFileTest, WhatIsSavedComesBackAsItWas) {
  kvx::test::TestInstance instance;
  const std::filesystem::path path = instance.home() / "book.json";
  // Covers both byte orders, one and two sessions per sub-agent, and sessions with no, one and two
  // registrations. 0x4B580001 is the first id a bridge hands out itself.
  const std::vector<SavedSubAgent> saved = {
      {"LITTLE", {sessionWith(false, 4, {{1, 3, 6, 1, 4, 1, 79931, 100}, {1, 3, 6, 1, 4, 1, 79931, 101}})}},
      {"BIG", {sessionWith(true, 0x4B580001, {}), sessionWith(true, 9, {{1, 3, 6, 1, 2, 1, 1}})}},
  };
  ASSERT_EQ(writeBookFile(path, bookText(saved)), 0u);
  std::string why;
  const std::optional<std::vector<SavedSubAgent>> read = readBookFile(path, &why);
  ASSERT_TRUE(read) << why;
  // Sizes are asserted, not just expected, at each level, because the loops index what was read by
  // the counts of what was saved.
  ASSERT_EQ(read->size(), saved.size());
  for (size_t a = 0; a < saved.size(); ++a) {
    EXPECT_EQ((*read)[a].name, saved[a].name);
    ASSERT_EQ((*read)[a].sessions.size(), saved[a].sessions.size());
    for (size_t s = 0; s < saved[a].sessions.size(); ++s) {
      const BookedSession& back = (*read)[a].sessions[s];
      const BookedSession& was = saved[a].sessions[s];
      EXPECT_EQ(back.subAgentId, was.subAgentId);
      EXPECT_EQ(back.agentId, 0u);  // the agent's ids die with the bridge
      EXPECT_EQ(back.open, was.open);
      ASSERT_EQ(back.registrations.size(), was.registrations.size());
      for (size_t r = 0; r < was.registrations.size(); ++r) {
        EXPECT_EQ(back.registrations[r].pdu, was.registrations[r].pdu);
        // The key has to survive as well, or an Unregister after the restart would not find its
        // registration.
        EXPECT_EQ(back.registrations[r].key, was.registrations[r].key);
        EXPECT_EQ(back.registrations[r].subtree, was.registrations[r].subtree);
      }
    }
  }
}

TEST(BookFileTest, AMissingOrDamagedBookIsRefused) {
  kvx::test::TestInstance instance;
  const std::filesystem::path path = instance.home() / "book.json";
  // Each damaged text below starts from one of these two valid books, so the change made to it is
  // what the refusal must come from.
  const std::string open = bookText({{"A", {sessionWith(false, 1, {})}}});
  const std::string registered = bookText({{"A", {sessionWith(false, 1, {{1, 3, 6, 1, 4, 1, 79931}})}}});
  // Changes the first match only. A pattern that is not found fails the test, since the text would
  // otherwise go on undamaged. The opening quote in the patterns ties them to the start of a hex
  // string: replacing "0101 by the quote alone cuts two bytes off the Open, and "0103 finds the
  // Register, not the Open before it.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // The Open PDU's first bytes: version 1, type Open.
  const struct {
    const char* what;
    std::optional<std::string> text;  // nothing: no file at all
  } cases[] = {
      {"no file", std::nullopt},
      {"cut short", open.substr(0, open.size() / 2)},
      {"not a book", "[1, 2]"},
      {"session without an id", replaced(open, "\"session_id\"", "\"id\"")},
      {"an Open that is a Close", replaced(open, "\"0101", "\"0102")},
      {"an Open with odd hex", replaced(open, "\"0101", "\"010")},
      {"an Open that is not hex", replaced(open, "\"0101", "\"01zz")},
      {"an Open cut short", replaced(open, "\"0101", "\"")},
      {"a Register that is an Open", replaced(registered, "\"0103", "\"0101")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file of the case before must not linger, above all for a case that writes none.
    std::filesystem::remove(path);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // it is read back.
    if (c.text) std::ofstream(path) << *c.text;
    std::string why;
    EXPECT_FALSE(readBookFile(path, &why));
    // A refusal has to come with a reason; `why` is fresh for each case, so an old one cannot
    // stand in.
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace kvx::agentx
