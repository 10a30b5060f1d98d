#include "format_request.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace kvx::tools {
namespace {

using Json = nlohmann::json;

// dump() without an indent writes no line breaks, so the request stays a single line. An answer
// that is not JSON makes parse throw, which fails the test.
Json answer(const Json& request) { return Json::parse(runFormatBatchLine(request.dump())); }

// The trailing minus becomes a leading S in PicMask, the comma a T and the point a V. MaxChars
// counts the digit places, four Z and three 9, which gives 7; MinChars counts only the three 9
// places, and DecimalChars the two after the point.
TEST(FormatBatch, ParseGivesTheWholeModel) {
  const Json out = answer({{"mask", "ZZ,ZZ9.99-"}, {"flags", 0}, {"op", "parse"}});
  const Json expected = {{"RawPicMask", "ZZ,ZZ9.99-"}, {"PicMask", "SZZTZZ9V99"}, {"LiteralMap", "          "},
                         {"PicFlags", 0},  {"FormatType", 2}, {"FormatMode", 2}, {"TotalChars", 10},
                         {"MaxChars", 7},  {"MinChars", 3},   {"Truncate", 0},   {"Trim", 0},
                         {"Signed", 1},    {"NoPlusSign", 0}, {"DecimalChars", 2}};
  EXPECT_EQ(out, expected);
}

TEST(FormatBatch, Operations) {
  struct Case {
    Json request;
    // Kept as JSON so that the type is compared as well: the whole-number unformat operations
    // answer with numbers, the floating-point ones with text. Some results show what a mask cannot
    // hold: -12 under 9(4) loses its sign, and -2147483648 has ten digits, so a mask with nine
    // places gives twelve question marks while one with ten places fits it.
    Json result;
  } cases[] = {
      {{{"mask", "$ZZ,ZZ9.99"}, {"op", "format"}, {"arg", "1234.50"}}, " $1,234.50"},
      {{{"mask", "$ZZ,ZZ9.99"}, {"op", "format_double"}, {"arg", 1234.5}}, " $1,234.50"},
      {{{"mask", "$ZZ,ZZ9.99"}, {"op", "format_float"}, {"arg", 0.1}}, "     $0.10"},
      {{{"mask", "9(4)"}, {"op", "format_short"}, {"arg", -12}}, "0012"},
      {{{"mask", "SZZZ,ZZZ,ZZ9"}, {"op", "format_int"}, {"arg", -2147483648LL}}, "????????????"},
      {{{"mask", "SZ,ZZZ,ZZZ,ZZ9"}, {"op", "format_long"}, {"arg", -2147483648LL}}, "-2,147,483,648"},
      {{{"mask", "$ZZ,ZZ9.99"}, {"op", "unformat"}, {"arg", " $1,234.50"}}, "123450"},
      {{{"mask", "$ZZ,ZZ9.99"}, {"op", "unformat_string"}, {"arg", " $1,234.50"}}, "123450"},
      {{{"mask", "$ZZ,ZZ9.99"}, {"op", "unformat_double"}, {"arg", " $1,234.50"}}, "1234.5"},
      {{{"mask", "$ZZ,ZZ9.99"}, {"op", "unformat_float"}, {"arg", "     $0.10"}}, "0.10000000149011612"},
      {{{"mask", "SZZ9"}, {"op", "unformat_short"}, {"arg", " -42"}}, -42},
      {{{"mask", "SZZ9"}, {"op", "unformat_int"}, {"arg", " -42"}}, -42},
      {{{"mask", "SZZ9"}, {"op", "unformat_long"}, {"arg", " +42"}}, 42},
      {{{"mask", "$ZZ,ZZ9.99"}, {"op", "index"}, {"index", 6}}, 9},
      {{{"mask", "999"}, {"op", "validate"}, {"char", int('5')}, {"index", 0}}, 0},
      {{{"mask", "999"}, {"op", "validate"}, {"char", int('a')}, {"index", 0}}, 1},
      {{{"mask", nullptr}, {"op", "format"}, {"arg", " as is "}}, " as is "},
      {{{"mask", "XXXXX"}, {"flags", 0x21}, {"op", "format"}, {"arg", "abcdefg"}}, "cdefg"},
            // "inf" is text like any other: its letters fall under Z and 9.
      {{{"mask", "$ZZ9"}, {"op", "format_double"}, {"arg", "inf"}}, "  $0"},
  };
  for (const Case& c : cases) {
    // A missing result reads as null here, so a request answered with an error fails the
    // comparison and prints its answer instead of throwing.
    const Json out = answer(c.request);
    EXPECT_EQ(out.value("result", Json()), c.result) << c.request.dump() << " -> " << out.dump();
  }
}

// The ^ makes the next character a literal and is itself removed from PicMask. LiteralMap has one
// position per character of PicMask, and its X at index 9 marks the escaped hyphen; the
// parentheses, which were not escaped, stay unmarked.
TEST(FormatBatch, ResultsCarryTheProcessedMask) {
  const Json out = answer({{"mask", "(999) 999^-9999"}, {"op", "format"}, {"arg", "5551234567"}});
  EXPECT_EQ(out["result"], "(555) 123-4567");
  EXPECT_EQ(out["PicMask"], "(999) 999-9999");
  EXPECT_EQ(out["LiteralMap"], "         X    ");
}

TEST(FormatBatch, SymbolsGoThroughThePutsEscapeFirst) {
  // The escape applies to the mask set afterwards; empty texts are ignored;
  // only the first character of a character setting counts.
  const Json out = answer({{"mask", "$ZZ,ZZ9!.99"},
                           {"symbols", {{"escape", "!"}, {"decimal", ",;"}, {"separator", ""}, {"currency", "EUR "}}},
                           {"op", "parse"}});
  // With ! as the escape the point is a plain literal, so there is no V and no decimal place. The
  // mask has ten positions, and the four characters of the currency text take the place of one: 10
  // - 1 + 4 = 13.
  EXPECT_EQ(out["PicMask"], "CZZTZZ9.99");
  EXPECT_EQ(out["TotalChars"], 13);
  EXPECT_EQ(out["DecimalChars"], 0);
  // The mask is still written with a comma and a point; the symbols change only what is shown for
  // them. The currency moves up to the first digit, which leaves the blank of the unused Z in
  // front.
  const Json formatted = answer({{"mask", "$ZZ,ZZ9.99"},
                                 {"symbols", {{"decimal", ","}, {"separator", "."}, {"currency", "EUR "}}},
                                 {"op", "format_double"},
                                 {"arg", 1234.5}});
  EXPECT_EQ(formatted["result"], " EUR 1.234,50");
}

// Only the first and last lines are good. Those between are, in order, not JSON, not an object,
// without an op, with an unknown op, with a mask that is no text, and then with arguments of the
// wrong range or type, a missing index, an unknown key, a symbol that is no text and a number with
// a letter after it.
TEST(FormatBatch, BadLinesGiveAnErrorAndTheBatchGoesOn) {
  std::istringstream in(
      "{\"mask\": \"99\", \"op\": \"format\", \"arg\": \"7\"}\n"
      "not json\n"
      "[1, 2]\n"
      "{\"mask\": \"99\"}\n"
      "{\"mask\": \"99\", \"op\": \"explode\"}\n"
      "{\"mask\": 9, \"op\": \"parse\"}\n"
      "{\"mask\": \"99\", \"op\": \"format_short\", \"arg\": 40000}\n"
      "{\"mask\": \"99\", \"op\": \"format_int\", \"arg\": 1.5}\n"
      "{\"mask\": \"99\", \"op\": \"format\", \"arg\": 12}\n"
      "{\"mask\": \"99\", \"op\": \"validate\", \"char\": 70000, \"index\": 0}\n"
      "{\"mask\": \"99\", \"op\": \"index\"}\n"
      "{\"mask\": \"99\", \"op\": \"parse\", \"flag\": 1}\n"
      "{\"mask\": \"99\", \"op\": \"parse\", \"symbols\": {\"decimal\": 1}}\n"
      "{\"mask\": \"99\", \"op\": \"format_double\", \"arg\": \"12x\"}\n"
      "{\"mask\": \"99\", \"op\": \"format\", \"arg\": \"8\"}\n");
  std::ostringstream out;
  runFormatBatch(in, out);
  std::istringstream lines(out.str());
  std::vector<Json> answers;
  for (std::string line; std::getline(lines, line);) answers.push_back(Json::parse(line));
  // One answer per line, good or bad, so that a caller can match answers to requests by position.
  ASSERT_EQ(answers.size(), 15u);
  EXPECT_EQ(answers.front()["result"], "07");
  EXPECT_EQ(answers.back()["result"], "08");
  for (size_t i = 1; i + 1 < answers.size(); ++i) {
    EXPECT_TRUE(answers[i].contains("error")) << i << ": " << answers[i].dump();
    EXPECT_FALSE(answers[i].contains("result")) << i;
  }
}

// Lines that cannot even be read as a request: numbers beyond a double's
// range, and lines over the length limit (read to their end and dropped).
TEST(FormatBatch, UnreadableAndOverlongLinesGiveAnErrorAndTheBatchGoesOn) {
  const std::string ok = "{\"mask\": \"99\", \"op\": \"format\", \"arg\": \"7\"}";
  std::string atLimit = ok;
  // Blanks after the opening brace change nothing in the request but bring the line to exactly the
  // limit, which is still served. One more blank in front puts it over.
  atLimit.insert(1, kMaxBatchLineBytes - ok.size(), ' ');
  const std::string overLimit = " " + atLimit;
  const struct {
    std::string line;
    std::string error;  // a fragment; empty: served
  } cases[] = {
      {ok, ""},
      {"{\"mask\": \"99\", \"op\": \"format_double\", \"arg\": 1e400}", "not JSON"},
      {"{\"mask\": \"99\", \"op\": \"format_double\", \"arg\": -1e400}", "not JSON"},
      {"[1e400]", "not JSON"},
      {"{\"flags\": 1e99999, \"op\": \"parse\"}", "not JSON"},
      {atLimit, ""},
      {overLimit, "line longer than 1048576 bytes"},
      {std::string(3 * kMaxBatchLineBytes, '['), "line longer than 1048576 bytes"},
      {ok + "\r", ""},
  };
  std::string input;
  // The line end is added here and is not part of the line's length, otherwise the line at the
  // limit would be refused.
  for (const auto& c : cases) input += c.line + "\n";
  input += ok;  // the last line needs no line end
  std::istringstream in(input);
  std::ostringstream out;
  runFormatBatch(in, out);

  std::istringstream lines(out.str());
  std::vector<Json> answers;
  for (std::string line; std::getline(lines, line);) answers.push_back(Json::parse(line));
  // The exact count shows that an overlong line gives one answer and that its remainder, here two
  // more limits' worth of brackets, is not taken for further lines. The extra one answers the
  // unterminated last line.
  ASSERT_EQ(answers.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    if (cases[i].error.empty()) {
      EXPECT_EQ(answers[i].value("result", Json()), "07") << answers[i].dump();
    } else {
      EXPECT_NE(answers[i].value("error", std::string()).find(cases[i].error), std::string::npos)
          << answers[i].dump();
    }
  }
  EXPECT_EQ(answers.back().value("result", Json()), "07");
}

TEST(FormatBatch, NonAsciiTextSurvivesTheRoundTrip) {
  // The first two characters take two and three bytes in UTF-8 but one place of the mask each, so
  // places are not counted in bytes.
  const Json out = answer({{"mask", "XXX"}, {"op", "format"}, {"arg", "\u00e9\u20ac\U0001F600"}});
  // The emoji is two UTF-16 units: the mask has room for its first half only,
  // which alone is in no character class and shows as a blank.
  EXPECT_EQ(out["result"], "\u00e9\u20ac ");
}

// Integer arguments: number_argument_test.cpp.
TEST(FormatArguments, FloatingPointNumbers) {
  // The whole text has to be a number, so a second point is refused. Infinity is accepted when
  // spelled out, but 1e999 throws instead of turning into infinity.
  EXPECT_EQ(parseFloatingArgument("1e3", "x"), 1000);
  EXPECT_EQ(parseFloatingArgument("+2.5", "x"), 2.5);
  EXPECT_TRUE(std::isinf(parseFloatingArgument("-inf", "x")));
  EXPECT_THROW(parseFloatingArgument("1e999", "x"), FormatRequestError);
  EXPECT_THROW(parseFloatingArgument("1.5.", "x"), FormatRequestError);
  EXPECT_EQ(shortestNumberText(0.05), "0.05");
  // 0.1f widened to double is not the double 0.1, so it takes all these digits to read back as the
  // same value.
  EXPECT_EQ(shortestNumberText(double(0.1f)), "0.10000000149011612");
}

}  // namespace
}  // namespace kvx::tools
