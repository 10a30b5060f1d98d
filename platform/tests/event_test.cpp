/*
 * Exercises Event and waitAny: reset kinds, timeouts, wake-ups, moved-from handles, sharing by
 * name between processes, and waits on several events at once. One fixture runs its tests on both
 * unnamed and named events, one opens a single named event from parent and child, and one waits on
 * an array of unnamed events. Children report over a ReadyPipe that they have opened the event,
 * and the parent sets it after that. The short sleeps then give waiters time to fall asleep.
 */
#include "kvx/platform/event.h"

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kvx/platform/platform_error.h"
#include "ready_pipe.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

using namespace std::chrono_literals;
using test::ReadyPipe;
using Clock = std::chrono::steady_clock;

// Named and unnamed events must behave alike within a process.
enum class Flavour { Unnamed, Named };

// Each TEST_P of this fixture runs once per Flavour, so a body must get its events from make and
// hold to behaviour both kinds share.
class EventTest : public ::testing::TestWithParam<Flavour> {
protected:
  // The name counts for the named flavour alone. There the event must be new: existed being true
  // would mean the test got an event somebody else had already made, with that one's state. A test
  // that calls this more than once should pass different names.
  Event make(EventReset reset, bool signaled, std::u16string_view name = u"Evt") {
    if (GetParam() == Flavour::Unnamed) return Event::createUnnamed(reset, signaled);
    auto result = Event::createOrOpen(name, reset, signaled);
    EXPECT_EQ(result.error, 0u);
    EXPECT_FALSE(result.existed);
    return std::move(result.object);
  }

  // As a fixture member it outlives the events that are local to a test body.
  test::TestInstance instance_;
};

// What a sequence of operations leaves a wait(0) to see, for each reset kind.
TEST_P(EventTest, SetResetAndWaitFollowTheResetKind) {
  enum Op { Set, Reset, Wait };
  struct Case {
    const char* label;
    EventReset reset;
    bool initial;
    std::vector<std::pair<Op, WaitResult>> steps;  // the result matters for Wait only
  };
  // Short names keep the table readable. The underscore fills the result slot of Set and Reset
  // steps, where the value is not looked at.
  const WaitResult S = WaitResult::Signaled, T = WaitResult::Timeout, _ = WaitResult::Signaled;
  const Case cases[] = {
      {"manual starts clear", EventReset::Manual, false, {{Wait, T}, {Set, _}, {Wait, S}, {Wait, S}, {Reset, _}, {Wait, T}}},
      {"manual starts set", EventReset::Manual, true, {{Wait, S}, {Wait, S}, {Reset, _}, {Wait, T}}},
      {"auto starts clear", EventReset::Auto, false, {{Wait, T}, {Set, _}, {Wait, S}, {Wait, T}}},
      {"auto starts set", EventReset::Auto, true, {{Wait, S}, {Wait, T}}},
      {"auto keeps one set", EventReset::Auto, false, {{Set, _}, {Set, _}, {Wait, S}, {Wait, T}}},
      {"auto reset clears", EventReset::Auto, true, {{Reset, _}, {Wait, T}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases get the names Evta, Evtb and so on up to Evtf, so the check for a new event in
    // make does not depend on the previous case's event being gone.
    Event event = make(c.reset, c.initial, u"Evt" + std::u16string(1, static_cast<char16_t>(u'a' + n++)));
    for (auto [op, expected] : c.steps) {
      switch (op) {
        case Set: EXPECT_EQ(event.set(), 0u); break;
        case Reset: EXPECT_EQ(event.reset(), 0u); break;
        case Wait: EXPECT_EQ(event.wait(0), expected); break;
      }
    }
  }
}

TEST_P(EventTest, TimesOutWithinLooseBounds) {
  Event event = make(EventReset::Manual, false);
  auto start = Clock::now();
  EXPECT_EQ(event.wait(150), WaitResult::Timeout);
  auto waited = Clock::now() - start;
  // The lower bound is 10 ms under the requested 150 ms to allow for clock rounding, and the upper
  // one is wide enough for a heavily loaded machine.
  EXPECT_GE(waited, 140ms);
  EXPECT_LT(waited, 5s);
}

TEST_P(EventTest, ASetWakesAWaiter) {
  Event event = make(EventReset::Auto, false);
  WaitStatus status;
  std::thread waiter([&] { status = event.wait(kInfinite); });
  // Makes it likely that the waiter is already asleep. The result does not hang on it: a set that
  // comes first stays pending and the later wait takes it.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(event.set(), 0u);
  waiter.join();
  EXPECT_EQ(status, WaitResult::Signaled);
  EXPECT_EQ(event.wait(0), WaitResult::Timeout);  // the waiter took it
}

TEST_P(EventTest, AnAutoResetEventReleasesOneWaiterPerSet) {
  Event event = make(EventReset::Auto, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      // The wait has no timeout, so a thread ends once a set reaches it. Three waiters need the
      // three sets of the loop below, or the joins at the end would hang.
      if (event.wait(kInfinite) == WaitResult::Signaled) ++released;
    });
  std::this_thread::sleep_for(30ms);
  for (int expected = 1; expected <= 3; ++expected) {
    EXPECT_EQ(event.set(), 0u);
    // Polls until the expected waiter has been counted, giving up after 5 seconds so that a lost
    // wake-up shows as a failed count.
    for (auto start = Clock::now(); released < expected && Clock::now() - start < 5s;)
      std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);  // time for a wrong second release to show
    EXPECT_EQ(released.load(), expected);
  }
  for (std::thread& waiter : waiters) waiter.join();
}

TEST_P(EventTest, AManualResetEventReleasesEveryWaiter) {
  Event event = make(EventReset::Manual, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      // A limited wait lets a waiter that was missed return after 10 seconds, so the joins finish
      // and the count shows the failure.
      if (event.wait(10000) == WaitResult::Signaled) ++released;
    });
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(event.set(), 0u);
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 3);
  EXPECT_EQ(event.wait(0), WaitResult::Signaled);
}

TEST_P(EventTest, AnEmptyHandleFails) {
  Event event = make(EventReset::Manual, true);
  // Moving must carry the signalled state along and leave the source empty. The calls on the
  // source then have to return an error code.
  Event moved = std::move(event);
  EXPECT_EQ(moved.wait(0), WaitResult::Signaled);
  EXPECT_EQ(event.set(), error::kInvalidHandle);
  EXPECT_EQ(event.reset(), error::kInvalidHandle);
  WaitStatus status = event.wait(0);
  EXPECT_EQ(status, WaitResult::Failed);
  EXPECT_EQ(status.error, error::kInvalidHandle);
}

INSTANTIATE_TEST_SUITE_P(BothFlavours, EventTest, ::testing::Values(Flavour::Unnamed, Flavour::Named),
                         [](const ::testing::TestParamInfo<Flavour>& info) {
                           return info.param == Flavour::Named ? "Named" : "Unnamed";
                         });

class NamedEventTest : public ::testing::Test {
protected:
  // Serves both to create the event and to open it again from a child, so it does not check
  // existed. The reset kind matters to the call that creates the event; a later opener gets the
  // existing kind.
  static Event open(EventReset reset = EventReset::Auto) {
    auto result = Event::createOrOpen(u"Evt", reset, false);
    EXPECT_EQ(result.error, 0u);
    return std::move(result.object);
  }

  test::TestInstance instance_;
};

TEST_F(NamedEventTest, WorksAcrossProcessesBothWays) {
  Event event = open();
  ReadyPipe waiting;
  pid_t child = test::spawnChild([&waiting] {
    // The child opens the event by name instead of using the parent's object, since finding it by
    // name is what is tested. Exit code 1 means the wait failed, 2 that the answering set did.
    Event own = open();
    waiting.signal();
    if (own.wait(10000) != WaitResult::Signaled) return 1;
    return own.set() == 0 ? 0 : 2;  // and answer
  });
  ASSERT_TRUE(waiting.wait());
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(event.set(), 0u);
  EXPECT_EQ(test::waitChild(child), 0);
  // This has to come after the child has ended. By then the child has used up the parent's set, so
  // the signal found here is the child's answer.
  EXPECT_EQ(event.wait(10000), WaitResult::Signaled);
}

TEST_F(NamedEventTest, AnOpenerGetsTheEventAsItWasCreated) {
  Event event = open(EventReset::Manual);
  ASSERT_EQ(event.set(), 0u);
  // The child asks for an auto-reset, unsignalled event, and both wishes must be ignored because
  // the event exists.
  EXPECT_EQ(test::runInChild([] {
              auto [own, existed, error] = Event::createOrOpen(u"Evt", EventReset::Auto, false);
              if (error || !existed) return 1;
              // Still manual and still set: two waits both succeed.
              return own.wait(0) == WaitResult::Signaled && own.wait(0) == WaitResult::Signaled ? 0 : 2;
            }),
            0);
}

TEST_F(NamedEventTest, AKilledWaiterDoesNotStrandTheOthers) {
  Event event = open(EventReset::Auto);
  ReadyPipe waiting;
  auto spawnWaiter = [&waiting] {
    return test::spawnChild([&waiting] {
      Event own = open();
      waiting.signal();
      return own.wait(10000) == WaitResult::Signaled ? 0 : 1;
    });
  };
  pid_t doomed = spawnWaiter();
  pid_t survivor = spawnWaiter();
  // One wait for each of the two children, so both have opened the event before either is killed.
  ASSERT_TRUE(waiting.wait());
  ASSERT_TRUE(waiting.wait());
  std::this_thread::sleep_for(50ms);  // both asleep in their waits
  ::kill(doomed, SIGKILL);
  // Reaping the child first makes sure it is really gone when the event is set.
  test::waitChild(doomed);

  // If this one set were spent on the dead waiter, the survivor would time out after 10 seconds
  // and exit with 1.
  EXPECT_EQ(event.set(), 0u);
  EXPECT_EQ(test::waitChild(survivor), 0);

  // And after the crash it works as before, within this process too.
  EXPECT_EQ(event.wait(0), WaitResult::Timeout);
  EXPECT_EQ(event.set(), 0u);
  EXPECT_EQ(event.wait(0), WaitResult::Signaled);
}

class WaitAnyTest : public ::testing::Test {
protected:
  // The pointers refer to the array slots, so a test may assign a new Event to a slot and the list
  // stays valid.
  WaitAnyTest() {
    for (Event& event : events_) event = Event::createUnnamed(EventReset::Auto, false);
    for (size_t i = 0; i < events_.size(); ++i) pointers_[i] = &events_[i];
  }

  std::array<Event, 3> events_;
  std::array<Event*, 3> pointers_{};
};

TEST_F(WaitAnyTest, TimesOutWhenNoneIsSignalled) {
  EXPECT_EQ(waitAny(pointers_, 0), WaitResult::Timeout);
  auto start = Clock::now();
  EXPECT_EQ(waitAny(pointers_, 100), WaitResult::Timeout);
  EXPECT_GE(Clock::now() - start, 90ms);
}

TEST_F(WaitAnyTest, TheLowestSignalledWinsAndOnlyItIsReset) {
  EXPECT_EQ(events_[1].set(), 0u);
  EXPECT_EQ(events_[2].set(), 0u);
  // Events 1 and 2 are both set, so index 1 must win, and code() gives that same 1. Event 1 is
  // used up by the wait while event 2 keeps its signal for the last check.
  WaitStatus status = waitAny(pointers_, 0);
  EXPECT_EQ(status, WaitResult::Signaled);
  EXPECT_EQ(status.index, 1u);
  EXPECT_EQ(status.code(), 1u);
  EXPECT_EQ(events_[1].wait(0), WaitResult::Timeout);
  EXPECT_EQ(events_[2].wait(0), WaitResult::Signaled);
}

TEST_F(WaitAnyTest, AManualResetWinnerStaysSignalled) {
  // Replaces the auto-reset event in slot 2. The infinite wait below returns at once because the
  // new event starts signalled, and the second call finds it still signalled.
  events_[2] = Event::createUnnamed(EventReset::Manual, true);
  EXPECT_EQ(waitAny(pointers_, kInfinite).index, 2u);
  EXPECT_EQ(waitAny(pointers_, 0).index, 2u);
}

TEST_F(WaitAnyTest, ASetFromAnotherThreadEndsTheWait) {
  std::thread setter([this] {
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(events_[2].set(), 0u);
  });
  WaitStatus status = waitAny(pointers_, 10000);
  setter.join();
  EXPECT_EQ(status, WaitResult::Signaled);
  EXPECT_EQ(status.index, 2u);
  EXPECT_EQ(events_[2].wait(0), WaitResult::Timeout);
}

TEST_F(WaitAnyTest, ANamedEventSetByAnotherProcessEndsTheWait) {
  test::TestInstance instance;
  auto named = Event::createOrOpen(u"Remote", EventReset::Auto, false);
  ASSERT_EQ(named.error, 0u);
  // The named event is put last, so a wait ended by it must report index 3. This also mixes both
  // kinds of event in one list.
  std::array<Event*, 4> all{pointers_[0], pointers_[1], pointers_[2], &named.object};
  pid_t child = test::spawnChild([] {
    usleep(30000);
    // The child opens without creating, so it depends on the parent's event being there under that
    // name.
    return Event::openExisting(u"Remote").object.set() == 0 ? 0 : 1;
  });
  WaitStatus status = waitAny(all, 10000);
  EXPECT_EQ(test::waitChild(child), 0);
  EXPECT_EQ(status.index, 3u);
}

TEST_F(WaitAnyTest, RejectsBadLists) {
  Event empty;
  Event* withEmpty[] = {pointers_[0], &empty};
  EXPECT_EQ(waitAny(withEmpty, 0).error, error::kInvalidHandle);
  EXPECT_EQ(waitAny({}, 0).error, error::kInvalidParameter);
  // Each entry is a usable event, so it is the length of 65 that is refused, with a different
  // error from the one for an empty handle.
  std::vector<Event*> tooMany(65, pointers_[0]);
  EXPECT_EQ(waitAny(tooMany, 0).error, error::kInvalidParameter);
}

}  // namespace
}  // namespace kvx::platform
