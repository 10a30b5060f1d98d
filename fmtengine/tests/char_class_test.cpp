#include "kvx/fmtengine/char_class.h"

#include <gtest/gtest.h>

#include <cctype>

namespace kvx::fmtengine {
namespace {

TEST(CharClass, AsciiFollowsTheClassicLocale) {
  // The test process runs in the classic locale, so <cctype> is the reference.
  for (int c = 0; c < 128; ++c) {
    const char16_t u = char16_t(c);
    EXPECT_EQ(isDigitChar(u), std::isdigit(c) != 0) << c;
    EXPECT_EQ(isLetterChar(u), std::isalpha(c) != 0) << c;
    EXPECT_EQ(isPunctuationChar(u), std::ispunct(c) != 0) << c;
    EXPECT_EQ(isWhiteSpaceChar(u), std::isspace(c) != 0) << c;
    EXPECT_EQ(isTextChar(u), std::isalnum(c) || std::ispunct(c) || std::isspace(c)) << c;
  }
}

TEST(CharClass, BeyondAsciiByUnicodeCategory) {
  struct Case {
    char16_t c;
    bool letter, punctuation, space;
  } cases[] = {
      {u'\u00e9', true, false, false},   // Ll
      {u'\u01c5', true, false, false},   // Lt
      {u'\u02b0', true, false, false},   // Lm
      {u'\u65e5', true, false, false},   // Lo
      {u'\u00a7', false, true, false},   // Po
      {u'\u00ab', false, true, false},   // Pi
      {u'\u2014', false, true, false},   // Pd
      {u'\u20ac', false, true, false},   // Sc
      {u'\u00b1', false, true, false},   // Sm
      {u'\u00a9', false, true, false},   // So
      {u'\u00a0', false, false, true},   // Zs
      {u'\u3000', false, false, true},   // Zs
      {u'\u2028', false, false, true},   // Zl
      {u'\u0085', false, false, false},  // Cc
      {u'\u0301', false, false, false},  // Mn
      {u'\u00bd', false, false, false},  // No
      {u'\u0661', false, false, false},  // Nd: not a digit here
      {char16_t(0xD800), false, false, false},  // a surrogate half alone
      {u'\ue000', false, false, false},  // private use
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(isDigitChar(c.c)) << int(c.c);
    EXPECT_EQ(isLetterChar(c.c), c.letter) << int(c.c);
    EXPECT_EQ(isPunctuationChar(c.c), c.punctuation) << int(c.c);
    EXPECT_EQ(isWhiteSpaceChar(c.c), c.space) << int(c.c);
    EXPECT_EQ(isTextChar(c.c), c.letter || c.punctuation || c.space) << int(c.c);
  }
}

}  // namespace
}  // namespace kvx::fmtengine
