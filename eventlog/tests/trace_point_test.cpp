/*
 * Runs the trace point's state machine on a filter block in private memory, with no ring and no
 * loaded library. traceStage takes an event's code and the filter's decision and says whether to
 * store the event, while setting criteria or resetting moves the trace between armed, triggered
 * and stopped. Tests reach a state by playing events or by writing the trace fields directly, then
 * check what is stored and how the fields changed.
 */
#include "trace_point.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "event_filter.h"

namespace kvx::evlog {
namespace {

// The countdowns follow from this: 400 / 2 = 200 for middle, 400 - 1 = 399 for start and 0 for
// end. The tables below hold some of these as plain numbers, so they must change with it.
constexpr uint16_t kCapacity = 400;
// The two codes differ only in their top two bits, the severity: 0xC is binary 1100, giving 3, and
// 0x8 is 1000, giving 2.
constexpr uint32_t kError = 0xC1030002;
constexpr uint32_t kWarning = 0x81030002;

struct TraceFields {
  uint32_t criteria;
  uint32_t mode;
  // Signed, because a mode change can take it to -1, as when a running trace is switched to end.
  int32_t countdown;
  uint32_t status;
  friend bool operator==(const TraceFields&, const TraceFields&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TraceFields& f) {
    // Back to decimal after the criteria, or the mode and countdown would print in hex too.
    return out << "{criteria " << std::hex << f.criteria << std::dec << ", mode " << f.mode << ", countdown "
               << f.countdown << ", status " << f.status << "}";
  }
};

class TracePointTest : public ::testing::Test {
protected:
  TracePointTest() {
    std::memset(&block_, 0, sizeof block_);
    initializeFilterBlock(block_);
    // The countdowns are worked out from the block's capacity, so it must be in place before a
    // test sets criteria or resets.
    block_.capacity = kCapacity;
  }

  TraceFields fields() const {
    return {block_.traceCriteria, block_.traceMode, block_.traceCountdown, block_.traceStatus};
  }
  void setFields(const TraceFields& f) {
    block_.traceCriteria = f.criteria;
    block_.traceMode = f.mode;
    block_.traceCountdown = f.countdown;
    block_.traceStatus = f.status;
  }

  // How many of `count` events of `code`, each with the filter decision
  // `passes`, the trace point lets through.
  int stored(uint32_t code, int count, bool passes = true) {
    // Each event may move the trace on, so a test can also call this just to use up part of the
    // countdown.
    int n = 0;
    for (int i = 0; i < count; ++i) n += traceStage(block_, code, passes) ? 1 : 0;
    return n;
  }

  FilterBlock block_;
};

TEST_F(TracePointTest, StartsOffWithTheFirstCriteria) {
  EXPECT_EQ(fields(), (TraceFields{0x41040004, kTraceOff, 0, kTraceArmed}));
  // Both events carry the criteria's own code, yet with the mode off neither triggers the trace.
  EXPECT_TRUE(traceStage(block_, 0x41040004, true));
  EXPECT_FALSE(traceStage(block_, 0x41040004, false)) << "mode 0 leaves the filter's decision";
  EXPECT_EQ(fields().status, kTraceArmed);
}

// Start keeps the trigger and 399 later events, which fill the ring of 400. Middle keeps the
// trigger and 200 later ones, leaving room for 199 from before. End keeps nothing after the
// trigger.
TEST_F(TracePointTest, EachModeStoresTheTriggerAndThenItsShareOfTheRing) {
  struct Case {
    const char* what;
    uint32_t criteria;
    uint32_t mode;
    int storedAfterTrigger;
  } cases[] = {
      {"middle, bare severity", 3, kTraceMiddle, kCapacity / 2},
      {"end, bare severity", 3, kTraceEnd, 0},
      {"start, bare severity", 3, kTraceStart, kCapacity - 1},
      {"middle, full code", kError, kTraceMiddle, kCapacity / 2},
      {"end, full code", kError, kTraceEnd, 0},
      {"start, full code", kError, kTraceStart, kCapacity - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setTracePointCriteria(block_, c.criteria, c.mode);
    // The previous case left the trace stopped, and a change of mode alone does not re-arm it, so
    // without the reset the next case would store nothing.
    resetTracePoint(block_);
    EXPECT_EQ(stored(kWarning, 5), 5) << "armed: events pass as the filter says";
    EXPECT_TRUE(traceStage(block_, kError, /*passes=*/false)) << "the trigger is stored even when filtered out";
    EXPECT_EQ(fields().status, kTraceTriggered);
    // 1000 events exceed the largest share, 399, so the trace runs to its stop in every mode.
    EXPECT_EQ(stored(kWarning, 1000), c.storedAfterTrigger);
    EXPECT_EQ(fields().status, kTraceStopped);
    EXPECT_EQ(stored(kError, 3), 0) << "stopped: nothing is stored";
  }
}

TEST_F(TracePointTest, ABareSeverityMatchesAnyCodeOfThatSeverityOnly) {
  setTracePointCriteria(block_, 2, kTraceEnd);
  EXPECT_EQ(stored(kError, 3), 3);
  EXPECT_EQ(fields().status, kTraceArmed);
  // Shares only the severity with kWarning, so the match cannot come from the rest of the code.
  EXPECT_TRUE(traceStage(block_, 0x81990001, true));
  EXPECT_EQ(fields().status, kTraceTriggered);
}

TEST_F(TracePointTest, EventsTheFilterDropsDoNotCountDown) {
  setTracePointCriteria(block_, kError, kTraceMiddle);
  ASSERT_TRUE(traceStage(block_, kError, true));
  const int32_t countdown = fields().countdown;
  EXPECT_EQ(stored(kWarning, 50, /*passes=*/false), 0);
  EXPECT_EQ(fields().countdown, countdown);
  EXPECT_EQ(fields().status, kTraceTriggered);
}

TEST_F(TracePointTest, TheSameCriteriaKeepARunningTraceNewOnesReArmIt) {
  setTracePointCriteria(block_, kError, kTraceMiddle);
  ASSERT_TRUE(traceStage(block_, kError, true));
  // Ten stored events take the countdown from 200 to 190, so a trace that was wrongly re-armed
  // would show.
  stored(kWarning, 10);
  const TraceFields running = fields();

  setTracePointCriteria(block_, kError, kTraceMiddle);
  EXPECT_EQ(fields(), running);

  setTracePointCriteria(block_, kWarning, kTraceMiddle);
  EXPECT_EQ(fields(), (TraceFields{kWarning, kTraceMiddle, kCapacity / 2, kTraceArmed}));
}

TEST_F(TracePointTest, ModeZeroAfterAStopResumesLogging) {
  setTracePointCriteria(block_, kError, kTraceEnd);
  // The first event triggers with a countdown of 0, and the second finds nothing left and stops
  // the trace.
  stored(kError, 2);
  ASSERT_EQ(fields().status, kTraceStopped);
  setTracePointCriteria(block_, kError, kTraceOff);
  EXPECT_EQ(fields().status, kTraceArmed);
  EXPECT_EQ(stored(kError, 5), 5);
}

// No mode sets a countdown of -5, so finding it afterwards shows that reset left the countdown
// alone, as it does for off and for the unknown mode 7. The status goes back to armed in each
// case.
TEST_F(TracePointTest, ResetSetsTheCountdownOfTheCurrentMode) {
  const struct {
    uint32_t mode;
    int32_t countdown;
  } cases[] = {{kTraceMiddle, 200}, {kTraceEnd, 0}, {kTraceStart, 399}, {kTraceOff, -5}, {7, -5}};
  for (const auto& c : cases) {
    setFields({kError, c.mode, -5, kTraceStopped});
    resetTracePoint(block_);
    EXPECT_EQ(fields(), (TraceFields{kError, c.mode, c.countdown, kTraceArmed})) << "mode " << c.mode;
  }
}

// Changing the mode of a running (or stopped) trace, from the state before
// to the state after; the criteria stay the same.
TEST_F(TracePointTest, ChangingTheModeAdjustsARunningTrace) {
  // A running trace keeps what it has used. Start at 250 has used 400 - 250 = 150, trigger
  // included, which leaves middle 200 - 150 = 50. Start at 199 has used 201, so middle gets -1 and
  // the trace stops. Middle at 150 has taken 50, which leaves start 399 - 50 = 349. An armed trace
  // simply gets the full countdown of the new mode.
  struct Case {
    const char* what;
    TraceFields before;
    uint32_t mode;
    TraceFields after;
  } cases[] = {
      {"armed, to middle", {kError, kTraceEnd, 0, kTraceArmed}, kTraceMiddle, {kError, kTraceMiddle, 200, kTraceArmed}},
      {"armed, to end", {kError, kTraceStart, 399, kTraceArmed}, kTraceEnd, {kError, kTraceEnd, 0, kTraceArmed}},
      {"armed, to start", {kError, kTraceEnd, 0, kTraceArmed}, kTraceStart, {kError, kTraceStart, 399, kTraceArmed}},
      {"running end, to middle", {kError, kTraceEnd, 0, kTraceTriggered}, kTraceMiddle,
       {kError, kTraceMiddle, 199, kTraceTriggered}},
      {"running start with 150 used, to middle", {kError, kTraceStart, 250, kTraceTriggered}, kTraceMiddle,
       {kError, kTraceMiddle, 50, kTraceTriggered}},
      {"running start with 201 used, to middle", {kError, kTraceStart, 199, kTraceTriggered}, kTraceMiddle,
       {kError, kTraceMiddle, -1, kTraceStopped}},
      {"running start at -1, to middle", {kError, kTraceStart, -1, kTraceTriggered}, kTraceMiddle,
       {kError, kTraceMiddle, -1, kTraceStopped}},
      {"running middle, to middle", {kError, kTraceMiddle, 17, kTraceTriggered}, kTraceMiddle,
       {kError, kTraceMiddle, 17, kTraceTriggered}},
      {"running, to end", {kError, kTraceMiddle, 17, kTraceTriggered}, kTraceEnd,
       {kError, kTraceEnd, -1, kTraceStopped}},
      {"running end, to start", {kError, kTraceEnd, 0, kTraceTriggered}, kTraceStart,
       {kError, kTraceStart, 399, kTraceTriggered}},
      {"running middle with 50 taken, to start", {kError, kTraceMiddle, 150, kTraceTriggered}, kTraceStart,
       {kError, kTraceStart, 349, kTraceTriggered}},
      {"running start, to start", {kError, kTraceStart, 9, kTraceTriggered}, kTraceStart,
       {kError, kTraceStart, 9, kTraceTriggered}},
      {"stopped, to middle", {kError, kTraceEnd, -1, kTraceStopped}, kTraceMiddle,
       {kError, kTraceMiddle, -1, kTraceStopped}},
      {"stopped, to start", {kError, kTraceEnd, -1, kTraceStopped}, kTraceStart,
       {kError, kTraceStart, -1, kTraceStopped}},
      {"stopped, to off", {kError, kTraceEnd, -1, kTraceStopped}, kTraceOff, {kError, kTraceOff, -1, kTraceArmed}},
      {"running, to an unknown mode", {kError, kTraceMiddle, 17, kTraceTriggered}, 9,
       {kError, 9, 17, kTraceTriggered}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setFields(c.before);
    // Passes the criteria already in the block, since new ones would re-arm the trace and hide the
    // adjustment.
    setTracePointCriteria(block_, c.before.criteria, c.mode);
    EXPECT_EQ(fields(), c.after);
  }
}

}  // namespace
}  // namespace kvx::evlog
