// The event log shared by real processes: each child loads the library
// itself, so each is a process of its own to the log. The test process
// loads it only where it never forks afterwards with the library loaded.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

#include "kvx/platform/named_mutex.h"
#include "loaded_log.h"
#include "ready_pipe.h"
#include "shared_layout.h"
#include "test_instance.h"

namespace kvx::evlog {
namespace {

using namespace test;
using kvx::test::ReadyPipe;
using kvx::test::runInChild;
using kvx::test::spawnChild;
using kvx::test::waitChild;
using kvx::test::waitChildStopped;
namespace codes = kvx::status::eventlog;

constexpr uint32_t kError = 0xC1990003;

// Child bodies report the first failed check as their exit code.
#define CHILD_CHECK(condition, code) \
  if (!(condition)) return code

class EventLogProcessesTest : public ::testing::Test {
protected:
  kvx::test::TestInstance instance_;
};

// Children that a failed check must not leave behind: each is killed and
// reaped at the end unless the test waited for it itself.
class ChildGuard {
public:
  ~ChildGuard() {
    for (pid_t pid : pids_) {
      ::kill(pid, SIGKILL);
      waitChild(pid);
    }
  }
  pid_t add(pid_t pid) {
    pids_.push_back(pid);
    return pid;
  }
  int wait(pid_t pid) {
    std::erase(pids_, pid);
    return waitChild(pid);
  }

private:
  std::vector<pid_t> pids_;
};

// A child that takes the lock and stops itself while holding it, as under a
// debugger; once continued it releases the lock and ends.
pid_t spawnStoppedLockHolder(ChildGuard& children) {
  const pid_t holder = children.add(spawnChild([] {
    auto lock = platform::NamedMutex::createOrOpen(kLockName);
    if (lock.error || !lock.object.wait(platform::kInfinite).acquired()) return 1;
    ::raise(SIGSTOP);
    return lock.object.release() == 0 ? 0 : 2;
  }));
  return waitChildStopped(holder) ? holder : -1;
}

TEST_F(EventLogProcessesTest, TheFirstProcessDecidesTheCapacityAndLaterOnesKeepIt) {
  setQueueSize(100);
  ReadyPipe firstLoaded, secondDone;
  pid_t first = spawnChild([&] {
    EventLogLibrary log = loadEventLog();
    firstLoaded.signal();
    return secondDone.wait(30000) ? 0 : 1;
  });
  ASSERT_TRUE(firstLoaded.wait(30000));
  setQueueSize(50);

  EXPECT_EQ(runInChild([] {
              EventLogLibrary log = loadEventLog();
              for (uint32_t i = 0; i < 150; ++i) log.logEvent(kError, i, 0);
              const std::vector<EventRecord> records = readRecords(log);
              CHILD_CHECK(records.size() == 100, 2);
              CHILD_CHECK(records.front().parameter1 == 50, 3);
              return 0;
            }),
            0);
  secondDone.signal();
  EXPECT_EQ(waitChild(first), 0);
}

TEST_F(EventLogProcessesTest, ReadersInTwoProcessesEachGetEveryRecordOnce) {
  ReadyPipe logged, secondRead, loggedMore, secondReadAgain;
  pid_t writer = spawnChild([&] {
    EventLogLibrary log = loadEventLog();
    for (uint32_t i = 1; i <= 5; ++i) log.logEvent(kError, i, 0);
    logged.signal();
    CHILD_CHECK(secondRead.wait(30000), 1);
    CHILD_CHECK(readRecords(log).size() == 5, 2);
    for (uint32_t i = 6; i <= 8; ++i) log.logEvent(kError, i, 0);
    loggedMore.signal();
    const std::vector<EventRecord> more = readRecords(log);
    CHILD_CHECK(more.size() == 3 && more[0].parameter1 == 6, 3);
    CHILD_CHECK(readRecords(log).empty(), 4);
    // Stay loaded until the other reader is done: the ring lives with its processes.
    CHILD_CHECK(secondReadAgain.wait(30000), 5);
    return 0;
  });
  pid_t reader = spawnChild([&] {
    CHILD_CHECK(logged.wait(30000), 1);
    EventLogLibrary log = loadEventLog();
    const std::vector<EventRecord> first = readRecords(log);
    CHILD_CHECK(first.size() == 5 && first[0].parameter1 == 1 && first[4].parameter1 == 5, 2);
    secondRead.signal();
    CHILD_CHECK(loggedMore.wait(30000), 3);
    const std::vector<EventRecord> more = readRecords(log);
    CHILD_CHECK(more.size() == 3 && more[2].parameter1 == 8, 4);
    CHILD_CHECK(readRecords(log).empty(), 5);
    secondReadAgain.signal();
    return 0;
  });
  EXPECT_EQ(waitChild(writer), 0);
  EXPECT_EQ(waitChild(reader), 0);
}

// Four threads in two processes log at once: nothing is lost or torn, and
// each thread's events keep their order.
TEST_F(EventLogProcessesTest, ConcurrentWritersInTwoProcessesLoseNothing) {
  constexpr uint32_t kPerThread = 3000;
  setQueueSize(4 * kPerThread);
  ReadyPipe holderLoaded, writersDone;
  pid_t holder = spawnChild([&] {
    EventLogLibrary log = loadEventLog();
    holderLoaded.signal();
    if (!writersDone.wait(60000)) return 1;
    const std::vector<EventRecord> records = readRecords(log);
    CHILD_CHECK(records.size() == 4 * kPerThread, 2);
    uint32_t next[4] = {0, 0, 0, 0};
    for (const EventRecord& r : records) {
      CHILD_CHECK(r.code == kError && r.parameter1 < 4, 3);
      CHILD_CHECK(r.parameter2 == next[r.parameter1], 4);
      ++next[r.parameter1];
    }
    return 0;
  });
  ASSERT_TRUE(holderLoaded.wait(30000));

  auto writers = [&](uint32_t firstWriter) {
    return spawnChild([=] {
      EventLogLibrary log = loadEventLog();
      std::vector<std::thread> threads;
      for (uint32_t writer = firstWriter; writer < firstWriter + 2; ++writer)
        threads.emplace_back([&log, writer] {
          for (uint32_t i = 0; i < kPerThread; ++i) log.logEvent(kError, writer, i);
        });
      for (std::thread& thread : threads) thread.join();
      return 0;
    });
  };
  pid_t a = writers(0), b = writers(2);
  EXPECT_EQ(waitChild(a), 0);
  EXPECT_EQ(waitChild(b), 0);
  writersDone.signal();
  EXPECT_EQ(waitChild(holder), 0);
}

// A process killed while it holds the lock: the next call reports a failed
// wait, and the lock works again from then on.
TEST_F(EventLogProcessesTest, ALockLeftByAKilledProcessFailsOneCallThenWorks) {
  EventLogLibrary log = loadEventLog();
  struct Step {
    const char* what;
    std::function<bool()> failsOnce;
  } steps[] = {
      {"KVXLogEvent", [&] { return log.logEvent(kError, 1, 0) == codes::kLockWaitFailed; }},
      {"KVXGetEventLog",
       [&] {
         EventRecord record;
         uint32_t status = 0;
         return log.getEventLog(&record, 1, 0, 0, &status) == 0 && status == codes::kLockWaitFailed;
       }},
      {"KVXSetEventFilter", [&] { return setFilter(log, {{}, 15, {}}) == codes::kLockWaitFailed; }},
      {"KVXClearEventLog", [&] { return log.clearEventLog() == 0x80; }},
      {"KVXResetTracePoint", [&] { return log.resetTracePoint() == 0x80; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ReadyPipe holding;
    pid_t holder = spawnChild([&] {
      auto lock = platform::NamedMutex::createOrOpen(kLockName);
      if (lock.error || !lock.object.wait(platform::kInfinite).acquired()) return 1;
      holding.signal();
      for (;;) pause();
    });
    ASSERT_TRUE(holding.wait(30000));
    ::kill(holder, SIGKILL);
    ASSERT_EQ(waitChild(holder), 128 + SIGKILL);

    EXPECT_TRUE(step.failsOnce());
    EXPECT_EQ(log.logEvent(kError, 2, 0), codes::kSuccess);
    EXPECT_EQ(readRecords(log, /*restart=*/true).back().parameter1, 2u);
    EXPECT_EQ(runInChild([] {
                auto lock = platform::NamedMutex::createOrOpen(kLockName);
                if (lock.object.wait(0) != platform::WaitResult::Signaled) return 1;
                return lock.object.release() == 0 ? 0 : 2;
              }),
              0)
        << "the lock is free for other processes";
  }
}

// A process stopped while it holds the lock holds up no process that only
// loads the library. The first call then waits a bounded time and fails as
// a setup does, for good; a process whose load found the lock taken sets up
// at its first call when the lock is free by then.
TEST_F(EventLogProcessesTest, ALockOwnerThatIsStoppedHoldsUpNoLoadAndNoCallForEver) {
  ChildGuard children;
  const pid_t holder = spawnStoppedLockHolder(children);
  ASSERT_GT(holder, 0);

  ReadyPipe stuckLoaded, patientLoaded, lockFree;
  const pid_t stuck = children.add(spawnChild([&] {
    EventLogLibrary log = loadEventLog();
    stuckLoaded.signal();
    CHILD_CHECK(log.logEvent(kError, 1, 0) == codes::kLockWaitFailed, 1);
    EventRecord record;
    uint32_t status = 0;
    CHILD_CHECK(log.getEventLog(&record, 1, 0, 0, &status) == 0 && status == codes::kLockWaitFailed, 2);
    CHILD_CHECK(setFilter(log, {{}, 15, {}}) == codes::kLockWaitFailed, 3);
    CHILD_CHECK(log.resetTracePoint() == -1, 4);
    return 0;
  }));
  const pid_t patient = children.add(spawnChild([&] {
    EventLogLibrary log = loadEventLog();
    patientLoaded.signal();
    CHILD_CHECK(lockFree.wait(60000), 1);
    CHILD_CHECK(log.logEvent(kError, 2, 0) == codes::kSuccess, 2);
    const std::vector<EventRecord> records = readRecords(log);
    CHILD_CHECK(records.size() == 1 && records[0].parameter1 == 2, 3);
    return 0;
  }));
  ASSERT_TRUE(stuckLoaded.wait(60000)) << "loading waits for the stopped owner of the lock";
  ASSERT_TRUE(patientLoaded.wait(60000)) << "loading waits for the stopped owner of the lock";
  EXPECT_EQ(children.wait(stuck), 0);

  ::kill(holder, SIGCONT);
  ASSERT_EQ(children.wait(holder), 0);
  lockFree.signal();
  EXPECT_EQ(children.wait(patient), 0);
}

// The shared state lives while any process holds the library and goes with
// the last one.
TEST_F(EventLogProcessesTest, TheRingOutlivesItsCreatorButNotItsLastProcess) {
  ReadyPipe created, joined, creatorGone;
  pid_t creator = spawnChild([&] {
    EventLogLibrary log = loadEventLog();
    log.logEvent(kError, 7, 0);
    created.signal();
    CHILD_CHECK(joined.wait(30000), 1);
    log.close();
    return 0;
  });
  pid_t joiner = spawnChild([&] {
    CHILD_CHECK(created.wait(30000), 1);
    EventLogLibrary log = loadEventLog();
    joined.signal();
    CHILD_CHECK(creatorGone.wait(30000), 2);
    const std::vector<EventRecord> records = readRecords(log);
    CHILD_CHECK(records.size() == 1 && records[0].parameter1 == 7, 3);
    return 0;
  });
  EXPECT_EQ(waitChild(creator), 0);
  creatorGone.signal();
  EXPECT_EQ(waitChild(joiner), 0);

  EXPECT_EQ(runInChild([] { return readRecords(loadEventLog()).empty() ? 0 : 1; }), 0);
}

}  // namespace
}  // namespace kvx::evlog
