/*
 * Compares the coarse local time with the precise one read just before and after it, then checks
 * that it moves on with the clock.
 */
#include "kvx/platform/clock.h"

#include <gtest/gtest.h>

namespace kvx::platform {
namespace {

// 13:05:09 gives (13 * 60 + 5) * 60 + 9 = 47109.
int secondOfDay(const LocalTime& t) { return (t.hour * 60 + t.minute) * 60 + t.second; }

TEST(Clock, LocalTimeToTheSecondIsTheLocalTimeWithoutMilliseconds) {
  const LocalTime before = localTime();
  const LocalTime coarse = localTimeToTheSecond();
  const LocalTime after = localTime();
  EXPECT_EQ(coarse.milliseconds, 0);
  EXPECT_EQ(coarse.year, before.year);
  EXPECT_EQ(coarse.month, before.month);
  EXPECT_EQ(coarse.day, before.day);
  EXPECT_EQ(coarse.dayOfWeek, before.dayOfWeek);
  // The coarse clock may lag the precise one by a tick.
  EXPECT_GE(secondOfDay(coarse) + 1, secondOfDay(before));
  EXPECT_LE(secondOfDay(coarse), secondOfDay(after));
}

TEST(Clock, LocalTimeToTheSecondFollowsTheClock) {
  const LocalTime first = localTimeToTheSecond();
  // Longer than a full second, so the second changes wherever in it the first reading fell.
  sleepMilliseconds(1100);
  const LocalTime later = localTimeToTheSecond();
  EXPECT_NE(secondOfDay(first), secondOfDay(later)) << "a second later the cached time has moved on";
}

}  // namespace
}  // namespace kvx::platform
