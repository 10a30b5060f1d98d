// Work run in a child process: what it returns comes back; an abort, a
// crash or an exception in it comes back as a failure, not as the caller's
// end.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "kvx/platform/isolated_call.h"

namespace kvx::platform {
namespace {

using Outcome = IsolatedResult::Outcome;

TEST(IsolatedCall, HandsBackWhatTheBodyReturns) {
  std::string big(200000, 'x');  // more than a pipe holds at once
  big[12345] = '\0';
  const IsolatedResult result = runIsolated([&] { return big; });
  EXPECT_EQ(result.outcome, Outcome::Completed);
  EXPECT_EQ(result.output, big);
  EXPECT_EQ(runIsolated([] { return std::string(); }).outcome, Outcome::Completed);
}

TEST(IsolatedCall, ABodyThatDiesIsAFailureOfItsOwn) {
  const IsolatedResult aborted = runIsolated([]() -> std::string { std::abort(); });
  EXPECT_EQ(aborted.outcome, Outcome::Crashed);
  EXPECT_EQ(aborted.signal, SIGABRT);
  const IsolatedResult thrown = runIsolated([]() -> std::string { throw std::runtime_error("no"); });
  EXPECT_EQ(thrown.outcome, Outcome::Crashed);
  EXPECT_EQ(thrown.signal, 0);
  const IsolatedResult exited = runIsolated([]() -> std::string { std::_Exit(0); });
  EXPECT_EQ(exited.outcome, Outcome::Crashed);  // ended without handing anything back
}

}  // namespace
}  // namespace kvx::platform
