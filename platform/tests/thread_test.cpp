/*
 * Runs real threads to check joining, ids, priorities, detaching and destruction of the thread
 * handle. Most tests hold a thread at a known point with an event or a short sleep, look at the
 * handle from outside, and then let the thread end. Priorities are checked against the nice value
 * the kernel reports for the thread, not just against what the handle remembers.
 */
#include "kvx/platform/thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "kvx/platform/event.h"
#include "kvx/platform/wait_result.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

using namespace std::chrono_literals;

// On Linux, PRIO_PROCESS with a thread id gives the nice value of that one thread. Since -1 is a
// valid nice value as well as the failure result, errno has to be cleared first and checked
// afterwards.
int niceOf(uint32_t threadId) {
  errno = 0;
  int nice = ::getpriority(PRIO_PROCESS, threadId);
  EXPECT_EQ(errno, 0);
  return nice;
}

TEST(Thread, JoinTimesOutWhileTheThreadRunsAndSucceedsOnceItEnded) {
  Event release = Event::createUnnamed(EventReset::Manual, false);
  Thread thread = Thread::start([&] { EXPECT_EQ(release.wait(kInfinite), WaitResult::Signaled); });
  ASSERT_TRUE(thread);
  EXPECT_FALSE(thread.join(0));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(thread.join(100));
  // The bound is 10 ms below the timeout, which leaves room for clock granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
  // A join that timed out leaves the handle attached, so it can be joined again.
  EXPECT_TRUE(thread);

  EXPECT_EQ(release.set(), 0u);
  EXPECT_TRUE(thread.join(10000));
  EXPECT_FALSE(thread);
  EXPECT_TRUE(thread.join(0));  // nothing left to wait for
}

TEST(Thread, KnowsTheIdOfTheThreadItRuns) {
  std::atomic<uint32_t> seen{0};
  Thread thread = Thread::start([&] { seen = currentThreadId(); });
  uint32_t id = thread.id();
  // The id is compared only after the join, when the thread is sure to have stored it.
  ASSERT_TRUE(thread.join(kInfinite));
  EXPECT_EQ(seen.load(), id);
  EXPECT_NE(id, currentThreadId());
  EXPECT_EQ(currentThreadId(), static_cast<uint32_t>(::gettid()));
}

TEST(Thread, PrioritiesBecomeNiceOffsetsFromTheProcesssOwnNiceValue) {
  // The test may itself run under nice (CI does), so expectations are
  // relative to the process and clamped like the kernel clamps them.
  errno = 0;
  const int base = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  // With a base of 0 an offset of 15 gives 15; with a base of 10 it gives 25, cut to 19.
  auto expected = [&](int offset) { return std::clamp(base + offset, -20, 19); };

  Event release = Event::createUnnamed(EventReset::Manual, false);
  Thread normal = Thread::start([&] { EXPECT_EQ(release.wait(kInfinite), WaitResult::Signaled); });
  Thread low = Thread::start([&] { EXPECT_EQ(release.wait(kInfinite), WaitResult::Signaled); }, 6);
  EXPECT_EQ(low.priority(), 6);
  EXPECT_EQ(niceOf(normal.id()), expected(0));
  EXPECT_EQ(niceOf(low.id()), expected(15));

  // Lowering never needs privileges, so this one must take effect.
  EXPECT_TRUE(normal.setPriority(kThreadPriorityLowest));
  EXPECT_EQ(niceOf(normal.id()), expected(19));
  // A refused priority changes nothing: the handle goes on reporting the last one accepted.
  EXPECT_FALSE(normal.setPriority(8));
  EXPECT_EQ(normal.priority(), kThreadPriorityLowest);
  // The event must be set before the scope ends, because destroying the two handles waits for
  // threads that are blocked on it.
  EXPECT_EQ(release.set(), 0u);
}

TEST(Thread, AnEmptyBodyIsRefused) {
  uint32_t error = 0;
  Thread thread = Thread::start(nullptr, kThreadPriorityNormal, &error);
  EXPECT_FALSE(thread);
  // 87 is the Win32 code ERROR_INVALID_PARAMETER.
  EXPECT_EQ(error, 87u);
}

TEST(Thread, DestroyingTheHandleWaitsForTheThread) {
  std::atomic<bool> finished{false};
  {
    Thread thread = Thread::start([&] {
      std::this_thread::sleep_for(50ms);
      finished = true;
    });
  }
  EXPECT_TRUE(finished);
}

TEST(Thread, ADetachedThreadRunsOn) {
  Event done = Event::createUnnamed(EventReset::Manual, false);
  Thread thread = Thread::start([&] {
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(done.set(), 0u);
  });
  // From here the handle no longer waits for the thread, so the event is the only sign that it ran
  // on.
  thread.detach();
  EXPECT_FALSE(thread);
  EXPECT_EQ(done.wait(10000), WaitResult::Signaled);
}

TEST(Thread, EachThreadAndEachForkedChildHasItsOwnId) {
  const uint32_t mine = currentThreadId();
  EXPECT_EQ(mine, currentThreadId());
  uint32_t other = 0;
  std::thread([&] { other = currentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
  // The child goes on in the forking thread, under an id of its own: the
  // first thread of a process has the process's id.
  EXPECT_EQ(test::runInChild([] { return currentThreadId() == static_cast<uint32_t>(::getpid()) ? 0 : 1; }), 0);
}

}  // namespace
}  // namespace kvx::platform
