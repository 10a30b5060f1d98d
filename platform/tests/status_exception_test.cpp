/*
 * Tests raising status codes as exceptions that a scoped handler may resume. A continuable raise
 * first asks the innermost ContinuationHandler of its thread: Continue makes raise return to its
 * caller, while Propagate, or having no handler, makes it throw StatusException. Handlers nest by
 * scope, so their order of construction decides who is asked.
 */
#include "kvx/platform/status_exception.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kvx {
namespace {

TEST(StatusException, RaiseWithoutHandlerThrowsCodeAndParameter) {
  try {
    raise(0xC12E000Au, true, 2u);
    FAIL() << "raise returned";
  } catch (const StatusException& e) {
    EXPECT_EQ(e.code(), 0xC12E000Au);
    EXPECT_TRUE(e.continuable());
    EXPECT_EQ(e.parameterCount(), 1u);
    EXPECT_EQ(e.parameter(), 2u);
  }
  try {
    raise(0xC12E0003u, true);
  } catch (const StatusException& e) {
    // The count and the empty optional tell a raise without a parameter from one that passes 0.
    EXPECT_EQ(e.parameterCount(), 0u);
    EXPECT_FALSE(e.parameter().has_value());
  }
}

TEST(StatusException, HandlerThatContinuesResumesAfterTheRaise) {
  std::vector<uint32_t> seen;
  ContinuationHandler handler([&](const StatusException& e) {
    seen.push_back(e.code());
    return Continuation::Continue;
  });
  int reached = 0;
  raise(0xC1000001u);
  ++reached;
  raise(0xC1000002u, true, 7u);
  ++reached;
  EXPECT_EQ(reached, 2);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0xC1000001u, 0xC1000002u}));
  // A non-continuable raise is never offered to the handler.
  EXPECT_THROW(raise(0xC1000003u, false), StatusException);
  EXPECT_EQ(seen.size(), 2u);
}

TEST(StatusException, InnermostHandlerDecidesAndScopesRestoreOnExit) {
  ContinuationHandler outer([](const StatusException&) { return Continuation::Continue; });
  {
    ContinuationHandler inner([](const StatusException&) { return Continuation::Propagate; });
    // Propagate throws at once; were the outer handler asked next, its Continue would make raise
    // return.
    EXPECT_THROW(raise(0xC1000004u), StatusException);
  }
  EXPECT_NO_THROW(raise(0xC1000005u));
}

TEST(StatusException, HandlerRaisingAgainReachesTheOuterHandler) {
  int outerCalls = 0;
  ContinuationHandler outer([&](const StatusException&) {
    ++outerCalls;
    return Continuation::Continue;
  });
  ContinuationHandler inner([](const StatusException& e) {
    // While inner runs, this raise goes past it to outer; asking inner again would recurse without
    // end.
    raise(e.code() + 1);  // resumed by the outer handler
    return Continuation::Continue;
  });
  raise(0xC1000010u);
  // Outer sees only 0xC1000011, since inner itself resumes the original 0xC1000010.
  EXPECT_EQ(outerCalls, 1);
}

TEST(StatusException, HandlersArePerThread) {
  ContinuationHandler handler([](const StatusException&) { return Continuation::Continue; });
  bool threw = false;
  std::thread other([&] {
    // An exception that escaped the thread's function would end the whole program.
    try {
      raise(0xC1000020u);
    } catch (const StatusException&) {
      threw = true;
    }
  });
  other.join();
  EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace kvx
