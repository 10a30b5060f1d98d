// DATE <-> broken-down time.
//
// A DATE counts days from 30 December 1899. Before that day the integer part
// is negative but the fraction still counts forward from the start of that
// day: -1.25 is 29 December 1899 at 06:00, not 28 December at 18:00. So a
// date is split as |fraction| and the truncated day, never by floor().
#include <cmath>
#include <cstdio>
#include <optional>

#include "kvx/com/variant.h"
#include "variant_time.h"

namespace kvx::com {

namespace {

constexpr int64_t kMillisecondsPerDay = 86'400'000;

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's method).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the end of its year.
  y -= m <= 2;
  // Integer division truncates toward zero; subtracting 399 first makes it round down for negative
  // years, which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The day of the year counted from 1 March: 1 March gives 0 and 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Each 400-year era has 146097 days. For 1970-01-01 the era is 4 and doe is 135080, and 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil. It finds the era, the year within it and the day counted from
// March, then moves January and February back into the following calendar year.
void civilFromDays(int64_t z, int* year, unsigned* month, unsigned* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, so that the last day of a leap year is not
  // counted as the start of the next.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (*month <= 2));
}

// Works out to -25569; adding it turns a DATE's day number into days from 1970.
const int64_t kEpochDay = daysFromCivil(1899, 12, 30);

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1 to 12, since it indexes the table.
unsigned daysInMonth(int year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// The day can be negative, but the milliseconds always count forward and stay below one full day.
struct DateParts {
  int64_t day;           // days from the epoch
  int64_t milliseconds;  // into that day
};

std::optional<DateParts> split(DATE date) {
  if (!std::isfinite(date) || date < detail::kMinDate || date >= detail::kMaxDate) return std::nullopt;
  const double whole = std::trunc(date);
  int64_t day = static_cast<int64_t>(whole);
  // The absolute value makes the time run forward on either side of day 0, so 0.25 and -0.25 both
  // mean 06:00 on 30 December 1899.
  int64_t ms = std::llround(std::fabs(date - whole) * kMillisecondsPerDay);
  // A fraction such as 0.9999999999 rounds to 86400000 ms, which would show as hour 24. Adding one
  // to the day is right for negative days as well: the end of day -1 is the start of day 0.
  if (ms >= kMillisecondsPerDay) {  // rounded up into the next day
    ms -= kMillisecondsPerDay;
    day += 1;
  }
  return DateParts{day, ms};
}

// Undoes split: the fraction is added away from zero, so day -1 at 06:00 becomes -1.25.
DATE join(int64_t day, int64_t milliseconds) {
  const double fraction = static_cast<double>(milliseconds) / kMillisecondsPerDay;
  return day < 0 ? static_cast<double>(day) - fraction : static_cast<double>(day) + fraction;
}

std::optional<DATE> makeDate(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                             unsigned ms) {
  // The month is tested before daysInMonth runs, and the short-circuit keeps a bad month from
  // indexing its table.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59 || ms > 999)
    return std::nullopt;
  const int64_t days = daysFromCivil(year, month, day) - kEpochDay;
  return join(days, ((hour * 60 + minute) * 60 + second) * 1000LL + ms);
}

}  // namespace

// The weekday in the input is not consulted, and the output is written only when every other field
// is in range.
BOOL SystemTimeToVariantTime(const kvx::platform::LocalTime& time, DATE* date) {
  if (!date) return FALSE;
  auto value = makeDate(time.year, time.month, time.day, time.hour, time.minute, time.second, time.milliseconds);
  if (!value) return FALSE;
  *date = *value;
  return TRUE;
}

BOOL VariantTimeToSystemTime(DATE date, kvx::platform::LocalTime* time) {
  if (!time) return FALSE;
  auto parts = split(date);
  if (!parts) return FALSE;
  const int64_t civil = parts->day + kEpochDay;
  int year;
  unsigned month, day;
  civilFromDays(civil, &year, &month, &day);
  const int64_t ms = parts->milliseconds;
  time->year = static_cast<uint16_t>(year);
  time->month = static_cast<uint16_t>(month);
  time->day = static_cast<uint16_t>(day);
  // 1970-01-01 was a Thursday.
  time->dayOfWeek = static_cast<uint16_t>(((civil % 7) + 7 + 4) % 7);
  time->hour = static_cast<uint16_t>(ms / 3'600'000);
  time->minute = static_cast<uint16_t>(ms / 60'000 % 60);
  time->second = static_cast<uint16_t>(ms / 1000 % 60);
  time->milliseconds = static_cast<uint16_t>(ms % 1000);
  return TRUE;
}

namespace detail {

std::u16string dateToText(DATE date) {
  kvx::platform::LocalTime t{};
  if (!VariantTimeToSystemTime(date, &t)) return {};
  auto parts = split(date);
  char buffer[64];
  std::string text;
  if (parts->day != 0) {
    std::snprintf(buffer, sizeof buffer, "%u/%u/%u", t.month, t.day, t.year);
    text = buffer;
  }
  if (parts->milliseconds != 0 || parts->day == 0) {
    // Hours 0 and 12 both show as 12, and 13 shows as 1; the suffix tells them apart.
    const unsigned hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    std::snprintf(buffer, sizeof buffer, "%s%u:%02u:%02u %s", text.empty() ? "" : " ", hour12, t.minute, t.second,
                  t.hour < 12 ? "AM" : "PM");
    text += buffer;
  }
  return std::u16string(text.begin(), text.end());
}

namespace {

// A small cursor over ASCII text.
struct Cursor {
  // The index never passes the end of the text, and a failed take or number leaves it where it
  // was.
  std::u16string_view s;
  size_t i = 0;
  void skipSpaces() {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  }
  bool atEnd() const { return i == s.size(); }
  bool take(char16_t c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  // The digit limit keeps the value from overflowing, given the limits of 2 and 4 used here.
  // Further digits stay unread, so the caller's next separator test fails on them.
  std::optional<unsigned> number(size_t maxDigits) {
    size_t start = i;
    unsigned value = 0;
    while (i < s.size() && i - start < maxDigits && s[i] >= u'0' && s[i] <= u'9') value = value * 10 + (s[i++] - u'0');
    if (i == start) return std::nullopt;
    return value;
  }
};

// "h:mm[:ss][ AM|PM]" or "HH:MM[:SS]".
bool parseTime(Cursor& c, unsigned* hour, unsigned* minute, unsigned* second) {
  auto h = c.number(2);
  if (!h || !c.take(u':')) return false;
  auto m = c.number(2);
  if (!m) return false;
  // Seconds default to 0 when left out, but a colon with no digits after it empties the optional
  // and the parse fails.
  std::optional<unsigned> s = 0u;
  if (c.take(u':')) s = c.number(2);
  if (!s) return false;
  c.skipSpaces();
  unsigned hh = *h;
  auto upper = [](char16_t ch) { return ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch; };
  if (c.i + 1 < c.s.size() && (upper(c.s[c.i]) == u'A' || upper(c.s[c.i]) == u'P') && upper(c.s[c.i + 1]) == u'M') {
    // With a suffix the hour must be 1 to 12: 12 AM becomes 0 and 12 PM stays 12. Without one the
    // hour is left for makeDate to check.
    if (hh < 1 || hh > 12) return false;
    const bool pm = upper(c.s[c.i]) == u'P';
    c.i += 2;
    hh = hh % 12 + (pm ? 12 : 0);
  }
  *hour = hh;
  *minute = *m;
  *second = *s;
  return true;
}

}  // namespace

// Reads an optional date and an optional time, then lets makeDate judge the ranges, so "2/30/2024"
// parses but is refused. The output is untouched on failure.
bool dateFromText(std::u16string_view text, DATE* date) {
  Cursor c{text};
  c.skipSpaces();
  // These defaults are day 0, so a time alone gives just a fraction: "6:00" becomes 0.25.
  int year = 1899;
  unsigned month = 12, day = 30, hour = 0, minute = 0, second = 0;
  bool haveDate = false;
  const size_t start = c.i;
  // Up to four digits are read before it is known whether they are a month or a year; the
  // separator that follows decides.
  if (auto first = c.number(4)) {
    if (c.take(u'/')) {  // M/D/YYYY
      auto d = c.number(2);
      if (!d || !c.take(u'/')) return false;
      auto y = c.number(4);
      if (!y) return false;
      // No century is added to a short year: "1/2/24" means the year 24, which makeDate refuses.
      month = *first, day = *d, year = static_cast<int>(*y);
      haveDate = true;
    } else if (c.take(u'-')) {  // YYYY-MM-DD
      auto m = c.number(2);
      if (!m || !c.take(u'-')) return false;
      auto d = c.number(2);
      if (!d) return false;
      year = static_cast<int>(*first), month = *m, day = *d;
      haveDate = true;
    } else {
      c.i = start;  // a time of day alone
    }
  }
  if (haveDate) {
    if (!c.take(u'T')) c.skipSpaces();
  }
  if (!c.atEnd() && !parseTime(c, &hour, &minute, &second)) return false;
  c.skipSpaces();
  // Rejects trailing characters, and also text that is empty or all blanks.
  if (!c.atEnd() || (!haveDate && c.i == start)) return false;
  auto value = makeDate(year, month, day, hour, minute, second, 0);
  if (!value) return false;
  *date = *value;
  return true;
}

}  // namespace detail

}  // namespace kvx::com
