// kvx format as a user runs it: what the engine would print without a word
// (an overflow fill, a lost sign, NaN as 0, text read as some value) is a
// failure with a message.
#include <gtest/gtest.h>

#include <string>

#include "run_kvx.h"

namespace {

using Result = kvx::test::KvxResult;

Result kvx(const std::string& arguments) { return kvx::test::runKvx(arguments); }

// Each message is looked up as a fragment, so a row may quote only the part that matters to it.
// The fill in the first row is spelled with a backslash between the question marks because two of
// them before a quote form a trigraph in older C++ standards.
TEST(FormatCommandTest, WhatTheMaskCannotShowFailsWithAMessage) {
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"format 99 123 --as int", "kvx: format: '123' does not fit the mask '99' (it prints as the overflow fill '?\?')"},
      {"format ZZ9 99999", "kvx: format: '99999' does not fit the mask 'ZZ9'"},
      {"format '$ZZ,ZZ9.99' 1e300 --as double", "does not fit the mask '$ZZ,ZZ9.99'"},
      {"format '$ZZ,ZZ9.99' -5 --as int",
       "kvx: format: the mask '$ZZ,ZZ9.99' has no sign position (S), so '-5' would print without its sign"},
      {"format ZZ9 -5", "has no sign position (S)"},
      {"format ZZ9.99 -0.5 --as float", "has no sign position (S)"},
      {"format ZZ9.99 nan --as double", "kvx: format: 'nan' is not a number"},
      {"format --as float -- ZZ9.99 -inf", "kvx: format: '-inf' is infinite"},
      {"format ZZ9 --unformat abc --as int", "kvx: format: 'abc' does not unformat under 'ZZ9'"},
      {"format ZZ9 --unformat 12x --as int", "'x' cannot stand in input position 2"},
      {"format '(999) 999^-9999' --unformat hello", "kvx: format: 'hello' does not unformat under '(999) 999^-9999'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = kvx(c.arguments);
    EXPECT_EQ(r.exitCode, 1);
    // The reason is checked along with the exit code, so a command that fails for some other cause
    // does not pass.
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

// Here the whole output is compared, leading blanks included, because the padding is part of what
// a mask prints. Under two decimals the int 1234 counts hundredths and gives 12.34, while the
// double 1234.5 keeps its value and gives 1,234.50.
TEST(FormatCommandTest, WhatTheMaskCanShowSucceeds) {
  const struct {
    std::string arguments;
    std::string output;
  } cases[] = {
      // An integer carries the mask's implied decimals.
      {"format '$ZZ,ZZ9.99' 1234 --as int", "    $12.34\n"},
      {"format '$ZZ,ZZ9.99' 1234.5 --as double", " $1,234.50\n"},
      {"format SZZ9 -5 --as int", "  -5\n"},
      {"format XXX '?\?\?'", "?\?\?\n"},  // a value of fill characters is no overflow
      {"format ZZ9 --unformat ' 12' --as int", "12\n"},
      {"format SZZ9 --unformat ' -12' --as int", "-12\n"},
      {"format '$ZZ,ZZ9.99' --unformat ' $1,234.50' --as double", "1234.5\n"},
      {"format '(999) 999^-9999' --unformat '(555) 123-4567'", "5551234567\n"},
      {"format ZZ9 --validate 1 --at 0", "valid\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = kvx(c.arguments);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, c.output);
  }
}

// A character that does not fit is an answer and not a fault: the output is just "not valid",
// without the "kvx: format:" prefix, and only the exit code tells a script the difference from
// "valid".
TEST(FormatCommandTest, NotValidExitsOne) {
  const Result r = kvx("format ZZ9 --validate a --at 0");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "not valid\n");
}

}  // namespace
