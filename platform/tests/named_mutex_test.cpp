/*
 * Checks a mutex that threads and processes find by name: who may take and release it, how nested
 * takes are counted, and what a waiter is told when the owner ends without releasing. State is
 * probed from another thread or a child process, because a wait by the owning thread would just
 * nest. ReadyPipe signals put the steps of parent and child in order, and exit codes carry a
 * child's findings back. Two tests also count who is inside through a shared section, which
 * exposes overlaps that no return value would show.
 */
#include "kvx/platform/named_mutex.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/shared_section.h"
#include "ready_pipe.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

using test::ReadyPipe;

class NamedMutexTest : public ::testing::Test {
protected:
  // Calls within one test reach the same mutex, as they share a name and an instance. A failed
  // open is recorded as a test failure but still returns the object. In a child process that
  // record does not reach the parent, which is why children report through exit codes.
  NamedMutex open() {
    auto result = NamedMutex::createOrOpen(u"Lock");
    EXPECT_EQ(result.error, 0u);
    return std::move(result.object);
  }

  // The result a fresh handle in another thread gets from wait(timeoutMs);
  // it releases whatever it got.
  WaitResult tryFromOtherThread(uint32_t timeoutMs = 0) {
    WaitResult result = WaitResult::Failed;
    std::thread([&] {
      NamedMutex other = open();
      result = other.wait(timeoutMs).result;
      // The thread ends right after this. If it kept the mutex, the end of the thread would
      // abandon it and the probe would change the state it was meant to observe.
      if (result == WaitResult::Signaled || result == WaitResult::Abandoned) {
        EXPECT_EQ(other.release(), 0u);
      }
    }).join();
    return result;
  }

  // The same from another process, as its exit code.
  int tryFromChild(WaitResult expected) {
    // Exit code 0 means the expected result, 1 another result, and 2 a release that failed after a
    // successful wait.
    return test::runInChild([this, expected] {
      NamedMutex other = open();
      WaitResult got = other.wait(0).result;
      if (got == WaitResult::Signaled && other.release() != 0) return 2;
      return got == expected ? 0 : 1;
    });
  }

  // A child that takes the mutex `depth` times, tells `ready` and waits to
  // be killed.
  pid_t spawnOwner(const ReadyPipe& ready, int depth = 1) {
    // The child signals only after all its takes succeeded, so a parent that has seen the signal
    // knows the mutex is held. It never releases, and being killed runs no destructors, so the
    // mutex is left exactly as a crash would leave it.
    return test::spawnChild([this, &ready, depth] {
      NamedMutex mutex = open();
      for (int i = 0; i < depth; ++i)
        if (!mutex.wait(kInfinite).acquired()) return 1;
      ready.signal();
      // pause returns after a handled signal, so the loop is needed to keep the child holding on.
      for (;;) pause();
    });
  }

  // Gives each test a name scope of its own, so "Lock" here cannot meet a mutex left by another
  // test.
  test::TestInstance instance_;
};

TEST_F(NamedMutexTest, TheOwnerMayTakeItAgainAndMustReleaseAsOften) {
  NamedMutex mutex = open();
  EXPECT_EQ(mutex.wait(kInfinite), WaitResult::Signaled);
  EXPECT_EQ(mutex.wait(0), WaitResult::Signaled);
  EXPECT_EQ(mutex.wait(100), WaitResult::Signaled);

  // Three takes need three releases. After two of them one take is still outstanding and another
  // thread times out; the third frees the mutex, and a fourth is refused.
  EXPECT_EQ(mutex.release(), 0u);
  EXPECT_EQ(mutex.release(), 0u);
  EXPECT_EQ(tryFromOtherThread(), WaitResult::Timeout);
  EXPECT_EQ(mutex.release(), 0u);
  EXPECT_EQ(tryFromOtherThread(), WaitResult::Signaled);
  EXPECT_EQ(mutex.release(), error::kNotOwner);
}

TEST_F(NamedMutexTest, OnlyTheOwnerMayRelease) {
  NamedMutex mutex = open();
  ASSERT_EQ(mutex.wait(kInfinite), WaitResult::Signaled);

  // Starts as 0, the success code, so the comparison below holds only if release really returned
  // the error.
  uint32_t fromThread = 0;
  std::thread([&] { fromThread = mutex.release(); }).join();
  EXPECT_EQ(fromThread, error::kNotOwner);
  EXPECT_EQ(test::runInChild([this] { return open().release() == error::kNotOwner ? 0 : 1; }), 0);

  EXPECT_EQ(tryFromOtherThread(), WaitResult::Timeout);  // still ours
  EXPECT_EQ(mutex.release(), 0u);
  // A handle that was never opened gives a different error from a valid handle whose caller is not
  // the owner.
  EXPECT_EQ(NamedMutex().release(), error::kInvalidHandle);
}

TEST_F(NamedMutexTest, ExcludesOtherProcessesUntilReleased) {
  ReadyPipe taken, release;
  pid_t owner = test::spawnChild([this, &taken, &release] {
    NamedMutex mutex = open();
    if (mutex.wait(kInfinite) != WaitResult::Signaled) return 1;
    taken.signal();
    // The child keeps the mutex until the parent signals, so both timeouts measured below happen
    // while it is certainly held.
    if (!release.wait()) return 2;
    return mutex.release() == 0 ? 0 : 3;
  });
  ASSERT_TRUE(taken.wait());

  NamedMutex mutex = open();
  EXPECT_EQ(mutex.wait(0), WaitResult::Timeout);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(mutex.wait(100), WaitResult::Timeout);
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound accepts a wait that ends up to 10 ms early. The upper one is far above 100 ms,
  // so a busy machine passes but a wait that ignores its limit does not.
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  EXPECT_LT(waited, std::chrono::seconds(5));

  release.signal();
  EXPECT_EQ(mutex.wait(10000), WaitResult::Signaled);
  EXPECT_EQ(test::waitChild(owner), 0);
  EXPECT_EQ(mutex.release(), 0u);
}

TEST_F(NamedMutexTest, AKilledOwnerAbandonsItToTheNextWaiter) {
  // With depth 3 the dead owner leaves two nested takes behind. They must not pass to the next
  // owner, whose single release has to free the mutex in both rounds.
  for (int depth : {1, 3}) {
    SCOPED_TRACE(depth);
    ReadyPipe ready;
    pid_t owner = spawnOwner(ready, depth);
    ASSERT_TRUE(ready.wait());

    NamedMutex mutex = open();
    EXPECT_EQ(mutex.wait(0), WaitResult::Timeout);
    ::kill(owner, SIGKILL);
    // waitChild reports death by a signal as 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(test::waitChild(owner), 128 + SIGKILL);

    WaitStatus status = mutex.wait(10000);
    EXPECT_EQ(status, WaitResult::Abandoned);
    EXPECT_EQ(status.code(), 0x80u);
    // Ours now, once, and normal from here on.
    EXPECT_EQ(tryFromChild(WaitResult::Timeout), 0);
    EXPECT_EQ(mutex.release(), 0u);
    EXPECT_EQ(tryFromChild(WaitResult::Signaled), 0);
    EXPECT_EQ(mutex.wait(0), WaitResult::Signaled);
    EXPECT_EQ(mutex.release(), 0u);
    EXPECT_EQ(mutex.release(), error::kNotOwner);
  }
}

TEST_F(NamedMutexTest, AWaiterBlockedAtTheTimeGetsItAbandoned) {
  ReadyPipe ready;
  pid_t owner = spawnOwner(ready);
  ASSERT_TRUE(ready.wait());

  NamedMutex mutex = open();
  WaitStatus status;
  std::thread waiter([&] { status = mutex.wait(kInfinite); });
  // Gives the waiter time to block before the owner dies. A slower waiter would still find the
  // mutex abandoned, so the delay cannot make the test fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(owner, SIGKILL);
  test::waitChild(owner);
  waiter.join();
  EXPECT_EQ(status, WaitResult::Abandoned);
}

TEST_F(NamedMutexTest, AThreadThatEndsHoldingItAbandonsIt) {
  NamedMutex mutex = open();
  std::thread([&] { EXPECT_EQ(mutex.wait(kInfinite), WaitResult::Signaled); }).join();
  // A zero timeout is enough: once the join returns, the thread's end must already be visible to
  // the next wait.
  EXPECT_EQ(mutex.wait(0), WaitResult::Abandoned);
  EXPECT_EQ(mutex.release(), 0u);
  // Abandonment is reported once. After the new owner has released, the mutex behaves normally
  // again.
  EXPECT_EQ(mutex.wait(0), WaitResult::Signaled);
  EXPECT_EQ(mutex.release(), 0u);
}

TEST_F(NamedMutexTest, AKilledOwnerIsSeenBeforeItsParentReapsIt) {
  ReadyPipe ready;
  pid_t owner = spawnOwner(ready);
  ASSERT_TRUE(ready.wait());
  NamedMutex mutex = open();
  ::kill(owner, SIGKILL);
  // Not reaped yet: the dead child stays a zombie meanwhile.
  EXPECT_EQ(mutex.wait(10000), WaitResult::Abandoned);
  // Reaping comes after the wait on purpose of the check: until here the process id still exists,
  // so a test for a live id would take the dead owner for a running one and the wait would time
  // out.
  EXPECT_EQ(test::waitChild(owner), 128 + SIGKILL);
  EXPECT_EQ(mutex.release(), 0u);
}

// A thread that ends holding the mutex abandons it while its process lives
// on, whether the waiter was blocked at the time or came later, and whether
// it is in that process or another.
TEST_F(NamedMutexTest, AThreadThatEndsHoldingItAbandonsItToAnyWaiter) {
  for (bool otherProcess : {false, true}) {
    for (bool blockedAtTheEnd : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "other process " << otherProcess << ", blocked " << blockedAtTheEnd);
      // The pipes fire in this order: holding once the mutex is taken, endNow to let the owner
      // thread finish, ended after it was joined, and finish to let the child process exit.
      ReadyPipe holding, endNow, ended, finish;
      auto holdThenEnd = [this, &holding, &endNow, &ended] {
        NamedMutex mutex = open();
        // Only this inner thread owns the mutex. The function around it lives on with its handle
        // still open when ended is signalled, so neither a closed handle nor an ended process can
        // explain the abandonment.
        std::thread([&] {
          if (mutex.wait(kInfinite).acquired() && mutex.wait(kInfinite).acquired()) holding.signal();
          endNow.wait();
        }).join();
        ended.signal();
      };
      pid_t ownerProcess = 0;
      std::thread ownerThread;
      if (otherProcess) {
        ownerProcess = test::spawnChild([&] {
          holdThenEnd();
          // Keeps the owner's process alive until the checks are over. Its exit would otherwise
          // abandon the mutex too and hide a thread's end that went unnoticed.
          return finish.wait() ? 0 : 1;
        });
      } else {
        ownerThread = std::thread(holdThenEnd);
      }
      ASSERT_TRUE(holding.wait());

      NamedMutex mutex = open();
      EXPECT_EQ(mutex.wait(0), WaitResult::Timeout);
      WaitStatus status;
      if (blockedAtTheEnd) {
        // The signal has to come from a helper thread, as this thread is to be blocked inside wait
        // when the owner ends.
        std::thread ender([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          endNow.signal();
        });
        status = mutex.wait(10000);
        ender.join();
      } else {
        endNow.signal();
        // ended is sent after the owner thread was joined, so this wait starts with the owner
        // already gone.
        ASSERT_TRUE(ended.wait());
        status = mutex.wait(10000);
      }
      EXPECT_EQ(status, WaitResult::Abandoned);
      // The abandoned wait counted as one take and this is the second. Two releases therefore
      // succeed and the third is refused, whatever the dead thread's own count was.
      EXPECT_EQ(mutex.wait(0), WaitResult::Signaled);  // ours, once more
      EXPECT_EQ(mutex.release(), 0u);
      EXPECT_EQ(mutex.release(), 0u);
      EXPECT_EQ(mutex.release(), error::kNotOwner);

      finish.signal();
      if (otherProcess) {
        EXPECT_EQ(test::waitChild(ownerProcess), 0);
      } else {
        ownerThread.join();
      }
    }
  }
}

// Threads of two processes take turns on a counter in a shared section,
// some with a time limit they may run out of and some taking it twice; the
// count comes out exact only if no two of them were ever inside at once.
TEST_F(NamedMutexTest, KeepsACounterExactUnderContentionFromTwoProcesses) {
  struct Shared {
    uint64_t counter;
    uint32_t inside;
    int64_t madeByChild;  // how many increments the child process made
  };
  // The section is mapped before the child is spawned, so the same pointer serves both processes.
  // Nothing here sets counter or inside, so the test relies on a new section starting out zeroed.
  auto [section, existed, error] = SharedSection::createOrOpen(u"Counter", sizeof(Shared));
  ASSERT_EQ(error, 0u);
  auto* shared = static_cast<Shared*>(section.data());
  constexpr int kThreads = 3;
  constexpr int kRounds = 3000;

  // Returns how many increments this process made, or -1 on a fault.
  auto hammer = [this, shared] {
    std::atomic<int64_t> made{0};
    std::atomic<bool> fault{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        NamedMutex mutex = open();
        for (int round = 0; round < kRounds; ++round) {
          // Thread 0 waits at most 1 ms and skips the round when that runs out. Skipped rounds are
          // not added to made, so the final comparison still has to match exactly.
          uint32_t timeout = t == 0 ? 1 : kInfinite;
          WaitStatus status = mutex.wait(timeout);
          if (status == WaitResult::Timeout && timeout != kInfinite) continue;
          if (status != WaitResult::Signaled) { fault = true; return; }
          // In rounds 0, 5, 10 and so on the owner takes the mutex again. That must succeed even
          // with a zero timeout, and it calls for the second release below.
          bool twice = round % 5 == 0;
          if (twice && mutex.wait(0) != WaitResult::Signaled) { fault = true; return; }
          if (__atomic_add_fetch(&shared->inside, 1, __ATOMIC_RELAXED) != 1) fault = true;
          // The counter is read and written back in two plain steps, so a second thread between
          // them would lose an increment. Yielding in every fourth round widens that gap.
          uint64_t value = shared->counter;
          if (round % 4 == 0) std::this_thread::yield();
          shared->counter = value + 1;
          __atomic_sub_fetch(&shared->inside, 1, __ATOMIC_RELAXED);
          ++made;
          if (twice && mutex.release() != 0) fault = true;
          if (mutex.release() != 0) fault = true;
        }
      });
    }
    for (auto& thread : threads) thread.join();
    return fault ? int64_t{-1} : made.load();
  };

  pid_t child = test::spawnChild([&] {
    shared->madeByChild = hammer();
    return shared->madeByChild < 0 ? 1 : 0;
  });
  int64_t madeHere = hammer();
  ASSERT_EQ(test::waitChild(child), 0);
  ASSERT_GE(madeHere, 0);
  int64_t made = madeHere + shared->madeByChild;
  // Two processes with two unlimited threads each and 3000 rounds make at least 2 * 2 * 3000 =
  // 12000. The limited threads can raise the total to 18000 at most.
  EXPECT_GE(made, 2 * (kThreads - 1) * kRounds);  // the threads without a time limit
  EXPECT_EQ(shared->counter, static_cast<uint64_t>(made));
}

TEST_F(NamedMutexTest, AKilledWaiterDoesNotDisturbTheOthers) {
  NamedMutex mutex = open();
  ASSERT_EQ(mutex.wait(kInfinite), WaitResult::Signaled);
  ReadyPipe started;
  pid_t waiter = test::spawnChild([this, &started] {
    NamedMutex own = open();
    started.signal();
    return own.wait(kInfinite).acquired() ? 0 : 1;
  });
  ASSERT_TRUE(started.wait());
  // started is sent just before the child calls wait, so the pause gives it time to block.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(waiter, SIGKILL);
  test::waitChild(waiter);

  // The release must not hand the mutex to the dead waiter, or the child probing next would time
  // out.
  EXPECT_EQ(mutex.release(), 0u);
  EXPECT_EQ(tryFromChild(WaitResult::Signaled), 0);
}

TEST_F(NamedMutexTest, ClosingAnOwnedHandleKeepsItOwned) {
  NamedMutex mutex = open();
  // Stays open throughout, so closing the other handle is not the last close, which would remove
  // the object itself.
  NamedMutex keeper = open();
  ASSERT_EQ(mutex.wait(kInfinite), WaitResult::Signaled);
  mutex.close();
  EXPECT_EQ(tryFromOtherThread(), WaitResult::Timeout);
  // Released through another handle of the same process.
  EXPECT_EQ(keeper.release(), 0u);
  EXPECT_EQ(tryFromOtherThread(), WaitResult::Signaled);
}

// Processes that keep creating, taking and closing the same mutex must
// never hold two live copies of it at once: a section held throughout
// counts who is inside.
TEST_F(NamedMutexTest, StaysExclusiveWhileProcessesCreateAndCloseIt) {
  auto [counter, existed, error] = SharedSection::createOrOpen(u"Inside", sizeof(int));
  ASSERT_EQ(error, 0u);
  auto* inside = static_cast<int*>(counter.data());

  std::vector<pid_t> children;
  for (int c = 0; c < 4; ++c) {
    children.push_back(test::spawnChild([inside] {
      for (int i = 0; i < 1000; ++i) {
        // The handle closes at the end of each round, so one process may be opening the mutex just
        // as another, its last holder, removes it. If the two ended up with separate mutexes, both
        // could enter and the count would reach 2.
        auto [mutex, existed, error] = NamedMutex::createOrOpen(u"Churn");
        if (error) return 1;
        if (!mutex.wait(kInfinite).acquired()) return 2;
        if (__atomic_add_fetch(inside, 1, __ATOMIC_SEQ_CST) != 1) return 3;
        if (i % 7 == 0) usleep(50);
        __atomic_sub_fetch(inside, 1, __ATOMIC_SEQ_CST);
        if (mutex.release() != 0) return 4;
      }
      return 0;
    }));
  }
  for (pid_t child : children) EXPECT_EQ(test::waitChild(child), 0);
  EXPECT_FALSE(std::filesystem::exists(objectPath(ObjectKind::Mutex, u"Churn")));
}

}  // namespace
}  // namespace kvx::platform
