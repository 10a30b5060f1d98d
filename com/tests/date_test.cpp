/*
 * Checks the conversion between calendar times and DATE, a count of days from 30 December 1899
 * with the time of day as the fraction. One table runs each pair in both directions; the other
 * tests cover cases that work one way only, rounding, and input that must be refused.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "kvx/com/variant.h"

namespace kvx::com {
namespace {

using kvx::platform::LocalTime;

// Takes the day of the week last so that most calls can omit it, although LocalTime stores it
// before the day.
LocalTime at(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0, uint16_t ms = 0,
             uint16_t dayOfWeek = 0) {
  return LocalTime{y, mo, dayOfWeek, d, h, mi, s, ms};
}

struct DateCase {
  LocalTime time;  // with its day of week
  DATE date;
};

TEST(VariantTime, ConvertsBothWays) {
  // In the 2026 row, 11:30:15.250 is 41415250 of the day's 86400000 milliseconds. For -1.25 the
  // whole part -1 gives 29 December and the .25 gives 06:00 on that day, not six hours before it.
  const DateCase cases[] = {
      {at(1899, 12, 30, 0, 0, 0, 0, 6), 0.0},
      {at(1900, 1, 1, 0, 0, 0, 0, 1), 2.0},
      {at(2000, 1, 1, 12, 0, 0, 0, 6), 36526.5},
      {at(2026, 12, 16, 11, 30, 15, 250, 3), 46372.0 + 41415250.0 / 86400000.0},
      // Before the epoch the fraction still counts forward from the day.
      {at(1899, 12, 29, 6, 0, 0, 0, 5), -1.25},
      {at(1899, 12, 29, 18, 0, 0, 0, 5), -1.75},
      {at(1899, 12, 28, 0, 0, 0, 0, 4), -2.0},
      {at(1800, 1, 1, 0, 0, 0, 0, 3), -36522.0},
      {at(100, 1, 1, 0, 0, 0, 0, 5), -657434.0},
      {at(9999, 12, 31, 0, 0, 0, 0, 5), 2958465.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    DATE date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(c.time, &date));
    EXPECT_DOUBLE_EQ(date, c.date);
    LocalTime back{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
    EXPECT_EQ(back.year, c.time.year);
    EXPECT_EQ(back.month, c.time.month);
    EXPECT_EQ(back.day, c.time.day);
    EXPECT_EQ(back.dayOfWeek, c.time.dayOfWeek);
    EXPECT_EQ(back.hour, c.time.hour);
    EXPECT_EQ(back.minute, c.time.minute);
    EXPECT_EQ(back.second, c.time.second);
    EXPECT_EQ(back.milliseconds, c.time.milliseconds);
  }
}

TEST(VariantTime, HalfDayBeforeTheEpochIsTheEpochDay) {
  LocalTime t{};
  // The whole part is 0, so -0.5 means noon on 30 December, just as 0.5 does.
  ASSERT_TRUE(VariantTimeToSystemTime(-0.5, &t));
  EXPECT_EQ(t.year, 1899);
  EXPECT_EQ(t.day, 30);
  EXPECT_EQ(t.hour, 12);
  // A fraction that rounds up to a whole day moves to the next day.
  ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 1e-12, &t));
  EXPECT_EQ(t.day, 31);
  EXPECT_EQ(t.hour, 0);
}

TEST(VariantTime, RefusesWhatIsNoDate) {
  DATE date = 123;
  // Each entry has one field out of range; year 99 is just below the earliest year, 100.
  for (const LocalTime& bad : {at(2000, 13, 1), at(1900, 2, 29), at(2001, 4, 31), at(99, 12, 31), at(2000, 1, 1, 24),
                               at(2000, 1, 1, 0, 60), at(2000, 1, 1, 0, 0, 0, 1000)})
    EXPECT_FALSE(SystemTimeToVariantTime(bad, &date));
  // A refused conversion leaves the output as it was.
  EXPECT_EQ(date, 123);
  LocalTime t{};
  // One day past either end of the range. NaN compares false with both limits, so it needs a check
  // that does not rely on being below or above them.
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &t));
  EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &t));
  EXPECT_FALSE(VariantTimeToSystemTime(std::nan(""), &t));
  // 2000 is a leap year and 1900 is not. The day of the week is passed as 0 although the date was
  // a Tuesday, so it is not checked.
  EXPECT_TRUE(SystemTimeToVariantTime(at(2000, 2, 29), &date));
}

}  // namespace
}  // namespace kvx::com
