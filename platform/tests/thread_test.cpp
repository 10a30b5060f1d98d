#include "kvx/platform/thread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "kvx/platform/event.h"
#include "kvx/platform/wait_result.h"

namespace kvx::platform {
namespace {

using namespace std::chrono_literals;

int niceOf(uint32_t threadId) {
  errno = 0;
  int nice = ::getpriority(PRIO_PROCESS, threadId);
  EXPECT_EQ(errno, 0);
  return nice;
}

TEST(Thread, JoinTimesOutWhileTheThreadRunsAndSucceedsOnceItEnded) {
  Event release = Event::createUnnamed(EventReset::Manual, false);
  Thread thread = Thread::start([&] { release.wait(kInfinite); });
  ASSERT_TRUE(thread);
  EXPECT_FALSE(thread.join(0));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(thread.join(100));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
  EXPECT_TRUE(thread);

  release.set();
  EXPECT_TRUE(thread.join(10000));
  EXPECT_FALSE(thread);
  EXPECT_TRUE(thread.join(0));  // nothing left to wait for
}

TEST(Thread, KnowsTheIdOfTheThreadItRuns) {
  std::atomic<uint32_t> seen{0};
  Thread thread = Thread::start([&] { seen = currentThreadId(); });
  uint32_t id = thread.id();
  ASSERT_TRUE(thread.join(kInfinite));
  EXPECT_EQ(seen.load(), id);
  EXPECT_NE(id, currentThreadId());
  EXPECT_EQ(currentThreadId(), static_cast<uint32_t>(::gettid()));
}

TEST(Thread, ALowerPriorityMeansAHigherNiceValue) {
  Event release = Event::createUnnamed(EventReset::Manual, false);
  Thread normal = Thread::start([&] { release.wait(kInfinite); });
  Thread low = Thread::start([&] { release.wait(kInfinite); }, 6);
  EXPECT_EQ(low.priority(), 6);
  EXPECT_GT(niceOf(low.id()), niceOf(normal.id()));

  // Lowering never needs privileges, so this one must take effect.
  EXPECT_TRUE(normal.setPriority(kThreadPriorityLowest));
  EXPECT_GT(niceOf(normal.id()), niceOf(low.id()));
  EXPECT_FALSE(normal.setPriority(8));
  EXPECT_EQ(normal.priority(), kThreadPriorityLowest);
  release.set();
}

TEST(Thread, AnEmptyBodyIsRefused) {
  uint32_t error = 0;
  Thread thread = Thread::start(nullptr, kThreadPriorityNormal, &error);
  EXPECT_FALSE(thread);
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
    done.set();
  });
  thread.detach();
  EXPECT_FALSE(thread);
  EXPECT_EQ(done.wait(10000), WaitResult::Signaled);
}

}  // namespace
}  // namespace kvx::platform
