// The worked examples of formatting and unformatting: masks, flags, values
// and the texts they give with the default symbols. The engine's tests run
// them against the formatter and unformatter; the object's tests run them
// through IDispatch, as a script would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvx/fmtengine/mask_model.h"

namespace kvx::fmtengine::test {

struct FormatCase {
  std::u16string mask;
  uint32_t flags;
  std::u16string value;
  std::u16string expected;
};

inline const std::vector<FormatCase> kWorkedFormatExamples = {
    {u"$ZZ,ZZ9.99", 0, u"1234.50", u" $1,234.50"},
    {u"$ZZ,ZZ9.99", 0, u"12.50", u"    $12.50"},
    {u"$ZZ,ZZ9.99", 0, u"0.05", u"     $0.05"},
    {u"$ZZ,ZZ9.99", 0, u"123456.00", u"??????????"},
    {u"$ZZ,ZZ9.99", 0, u"-12.50", u"    $12.50"},
    {u"SZZ,ZZ9.99", 0, u"-1234.50", u" -1,234.50"},
    {u"SZZ,ZZ9.99", 0, u"12.50", u"    +12.50"},
    {u"SZZ,ZZ9.99", 0x1000000, u"12.50", u"     12.50"},
    {u"ZZ,ZZ9.99", 0x40, u"1234.50", u"1,234.50"},
    {u"ZZZ9V99", 0x12, u"12.50", u"  12.50"},
    {u"9999.99", 0x10, u"12.50", u"0012.50"},
    {u"9999.99", 0x10, u"12", u"1200.00"},
    {u"ZZ9V99", 0, u"12", u"  0.12"},
    {u"$ZZ,ZZ9.99", 0x10, u"12.50", u"$  , 12.50"},
    {u"ZZZ9V99", 0x102, u"99999.50", u"9999.50"},
    {u"ZZZ9V99", 0x102, u"12.345", u"  12.34"},
    {u"ZZZ9V99", 0x2, u"12.345", u"???????"},
    {u"9(4)", 0, u"12", u"0012"},
    {u"9(4)", 0, u"-12", u"0012"},
    {u"(999) 999^-9999", 0, u"5551234567", u"(555) 123-4567"},
    {u"X(3)-X(4)", 0x10000, u"abcdefg", u"abc-defg"},
    {u"X(3)-X(4)", 0x10000, u"ab", u"ab -    "},
    {u"XXXXX", 0x21, u"abcdefg", u"cdefg"},
    {u"XXXXX", 0x21, u"ab", u"   ab"},
    {u"XXXXX", 0x201, u"abcdefg", u"?????"},
    {u"XXXXX", 0x401, u"  ab  ", u"ab"},
    {u"XX.XX", 0, u"abcd", u"abVcd"},
    {u"99", 0x1, u"ab", u"00"},
};

// Which typed unformat member also reads the text, and what it gives.
enum class Typed { None, Short, Float, Double };

struct UnformatCase {
  std::u16string mask;
  uint32_t flags;
  std::u16string formatted;
  std::u16string unformatted;
  Typed typed;
  double number;
};

inline const std::vector<UnformatCase> kWorkedUnformatExamples = {
    {u"$ZZ,ZZ9.99", 0, u" $1,234.50", u"123450", Typed::Double, 1234.5},
    {u"$ZZ,ZZ9.99", 0, u"     $0.05", u"005", Typed::Double, 0.05},
    {u"SZZ,ZZ9.99", 0, u" -1,234.50", u"-123450", Typed::Double, -1234.5},
    {u"SZZ,ZZ9.99", 0, u"    +12.50", u"+1250", Typed::Float, 12.5},
    {u"SZZ9", 0, u" -42", u"-42", Typed::Short, -42},
    {u"9999.99", 0x10, u"0012.50", u"001250", Typed::Double, 12.5},
    {u"$ZZ,ZZ9.99", 0x10, u"$ 1,234.50", u"123450", Typed::Double, 1234.5},
    {u"(999) 999^-9999", 0, u"(555) 123-4567", u"5551234567", Typed::None, 0},
    {u"X(3)-X(4)", 0x10000, u"abc-defg", u"abcdefg", Typed::None, 0},
    {u"XXXXX", 0x21, u"   ab", u"   ab", Typed::None, 0},
    {u"$ZZ,ZZ9.99", 0, u"abc", u" bc", Typed::Double, 0},
};

}  // namespace kvx::fmtengine::test
