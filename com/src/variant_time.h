// DATE values as calendar days and as text, for the conversions.
#pragma once

#include <string>
#include <string_view>

#include "kvx/com/variant.h"

namespace kvx::com::detail {

// The range of DATE: 1 January 100 to 31 December 9999.
inline constexpr double kMinDate = -657434.0;
inline constexpr double kMaxDate = 2958466.0;  // exclusive

// "M/D/YYYY h:mm:ss AM": the date part is left out for day 0, the time part
// for midnight (but day 0 at midnight is "12:00:00 AM").
std::u16string dateToText(DATE date);
// The text forms dateToText writes, plus "YYYY-MM-DD[ HH:MM[:SS]]" and a
// time of day alone. False for anything else.
bool dateFromText(std::u16string_view text, DATE* date);

}  // namespace kvx::com::detail
