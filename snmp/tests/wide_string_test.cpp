/*
 * Checks the 16-bit string class: how large its block is, when it moves, and what its comparisons,
 * searches and conversions return. Capacity counts the terminator, so it must stay above the
 * length after every operation. Assignment and append size a new block by adding growBy to the new
 * length, and several tests derive exact capacities from that. Null text is accepted throughout
 * and behaves as the empty string.
 */
#include <gtest/gtest.h>

#include <string>

#include "kvx/snmp/wide_string.h"

namespace {

// Built from the stored length, not from the terminator, so a wrong length shows up in the
// comparison.
std::u16string text(const kvx_String& s) { return std::u16string(s.getText(), s.getLength()); }

TEST(WideString, NullTextIsTheEmptyStringOfCapacityOne) {
  kvx_String s(nullptr, 0, 128);
  EXPECT_EQ(s.getLength(), 0u);
  EXPECT_EQ(s.getCapacity(), 1u);
  ASSERT_NE(s.getText(), nullptr);
  EXPECT_EQ(s.getText()[0], u'\0');
}

TEST(WideString, ConstructorsSizeTheBlock) {
  struct Case {
    const char* name;
    kvx_String made;
    unsigned length;
    unsigned capacity;
  };
  kvx_String abc(u"abc");  // capacity 4
  kvx_String roomy(u"abc", 20);  // capacity 21
  // With text, the capacity is the larger of length and request, plus one for the terminator. A
  // copy differs when the request is below the length: it takes over the other's capacity, here 21
  // instead of 4.
  Case cases[] = {
      {"text, no capacity", kvx_String(u"abc", 0, 128), 3, 4},
      {"text, larger capacity", kvx_String(u"abc", 10, 128), 3, 11},
      {"text, smaller capacity", kvx_String(u"abcdef", 2, 128), 6, 7},
      {"empty text", kvx_String(u"", 0, 128), 0, 1},
      {"copy, request below length: other's capacity", kvx_String(roomy, 1, 128), 3, 21},
      {"copy, request at length", kvx_String(abc, 3, 128), 3, 4},
      {"copy, request above length", kvx_String(abc, 9, 128), 3, 10},
      {"copy of the empty string", kvx_String(kvx_String(nullptr), 0, 128), 0, 1},
      {"capacity only", kvx_String(5u, 128u), 0, 6},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.made.getLength(), c.length) << c.name;
    EXPECT_EQ(c.made.getCapacity(), c.capacity) << c.name;
    EXPECT_EQ(c.made.getText()[c.made.getLength()], u'\0') << c.name;
  }
  EXPECT_EQ(text(kvx_String(roomy, 1, 128)), u"abc");
}

TEST(WideString, AssignmentResizesByGrowBy) {
  kvx_String s(u"x", 0, 10);
  s = u"hello";
  EXPECT_EQ(text(s), u"hello");
  // The new length 5 plus growBy 10.
  EXPECT_EQ(s.getCapacity(), 15u);

  kvx_String other(u"abcd", 0, 3);
  s = other;
  EXPECT_EQ(text(s), u"abcd");
  // Order matters here: the block is sized with the old growBy, and only then is the other's taken
  // over. Four units would have fitted in the old capacity of 15, yet it becomes 14.
  EXPECT_EQ(s.getCapacity(), 4u + 10u) << "other's length + the old growBy";
  EXPECT_EQ(s.getGrowBy(), 3u) << "growBy then becomes other's";

  const char16_t* before = s.getText();
  const kvx_String& itself = s;
  // Assigning a string to itself must leave the block in place, since freeing it first would
  // destroy the source.
  s = itself;
  EXPECT_EQ(s.getText(), before);
  EXPECT_EQ(text(s), u"abcd");

  // The source points into the block being replaced, so it has to be read before that block is
  // freed or overwritten.
  s = s.getText() + 1;  // text from its own block
  EXPECT_EQ(text(s), u"bcd");
  s = static_cast<const char16_t*>(nullptr);
  EXPECT_EQ(s.getLength(), 0u);
}

// Null, an empty string object and empty text must all leave both the block and its capacity
// alone, so pointers from getText stay valid.
TEST(WideString, AppendingNothingChangesNothing) {
  kvx_String s(u"abc");
  const char16_t* block = s.getText();
  s.append(static_cast<const char16_t*>(nullptr));
  s.append(kvx_String(nullptr));
  s.append(u"");
  EXPECT_EQ(text(s), u"abc");
  EXPECT_EQ(s.getCapacity(), 4u);
  EXPECT_EQ(s.getText(), block);
}

TEST(WideString, GrowsByGrowByNotByDoubling) {
  std::u16string two_hundred(200, u'z');
  kvx_String once(nullptr, 0, 128);
  once.append(two_hundred.c_str());
  // Growth is the new length plus growBy, so one long append is done in a single step.
  EXPECT_EQ(once.getCapacity(), 128u + 200u);
  EXPECT_EQ(text(once), two_hundred);

  kvx_String unitByUnit(nullptr, 0, 128);
  int moves = 0;
  for (int i = 0; i < 300; ++i) {
    const char16_t* before = unitByUnit.getText();
    unitByUnit += static_cast<char16_t>(u'a' + i % 26);
    if (unitByUnit.getText() != before) ++moves;
  }
  // The first unit gives capacity 129, which holds 128 units and the terminator. The 129th unit
  // makes it 257 and the 257th makes it 385, enough for all 300.
  EXPECT_EQ(moves, 3) << "a move at lengths 1, 129 and 257";
  EXPECT_EQ(unitByUnit.getLength(), 300u);
}

// Length plus a growBy of 0 would leave no place for the terminator, so the capacity must be
// raised by one in that case, for append as well as for assignment.
TEST(WideString, ZeroGrowByStillLeavesRoomForTheTerminator) {
  kvx_String s(nullptr, 0, 0);
  for (int i = 0; i < 5; ++i) s.append(u"ab");
  EXPECT_EQ(text(s), u"ababababab");
  EXPECT_LT(s.getLength(), s.getCapacity());
  s = u"xyz";
  EXPECT_LT(s.getLength(), s.getCapacity());
  EXPECT_EQ(s.getText()[3], u'\0');
}

// Capacity 11 holds all eight units and the terminator, so both appends work within one block. The
// first unit copied overwrites the terminator of the source, so the amount to copy must be settled
// beforehand.
TEST(WideString, AppendOfItselfDoublesTheText) {
  kvx_String s(u"ab", 10);
  s.append(s);
  EXPECT_EQ(text(s), u"abab");
  s.append(s.getText());
  EXPECT_EQ(text(s), u"abababab");
}

TEST(WideString, ConcatenationMakesANewString) {
  kvx_String left(u"1.3");
  kvx_String joined = left + u".6";
  EXPECT_EQ(text(joined), u"1.3.6");
  EXPECT_EQ(text(left), u"1.3");
  EXPECT_EQ(text(left + kvx_String(u".1")), u"1.3.1");
  EXPECT_EQ(text(left + static_cast<const char16_t*>(nullptr)), u"1.3");
}

TEST(WideString, ComparesCodeUnitsOrdinally) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int expected;
  };
  // The order is by 16-bit value, not by alphabet or code point: 0xE9 comes after z, Z before a,
  // and the pair starting with 0xD83D before 0xFFFD although its code point is higher.
  Case cases[] = {
      {u"abc", u"abc", 0}, {u"abc", u"abd", -1}, {u"ab", u"abc", -1},  {u"b", u"abc", 1},
      {u"\u00e9", u"z", 1}, {u"Z", u"a", -1},    {u"", u"", 0},        {u"\xD83D\xDE00", u"\xFFFD", -1},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    kvx_String a(c.a), b(c.b);
    // Reduces the result to -1, 0 or 1, because only its sign is compared.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    EXPECT_EQ(sign(a.compareTo(b)), c.expected);
    EXPECT_EQ(a == b, c.expected == 0);
    EXPECT_EQ(a != c.b, c.expected != 0);
    EXPECT_EQ(a < b, c.expected < 0);
    EXPECT_EQ(a <= c.b, c.expected <= 0);
    EXPECT_EQ(a > b, c.expected > 0);
    EXPECT_EQ(a >= c.b, c.expected >= 0);
  }
  EXPECT_TRUE(kvx_String(nullptr) == static_cast<const char16_t*>(nullptr));
}

TEST(WideString, EqualsIgnoreCase) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  };
  // The accented and Cyrillic pairs would fail if only ASCII letters were folded.
  Case cases[] = {{u"Hello", u"hELLO", true},         {u"\u00c9t\u00e9", u"\u00e9T\u00c9", true},
                  {u"\u0416", u"\u0436", true},        {u"abc", u"abcd", false},
                  {u"abc", u"abd", false},             {u"", u"", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(kvx_String(c.a).equalsIgnoreCase(c.b), c.equal);
    EXPECT_EQ(kvx_String(c.a).equalsIgnoreCase(kvx_String(c.b)), c.equal);
  }
}

TEST(WideString, IndexOf) {
  struct Case {
    const char16_t* haystack;
    const char16_t* needle;
    unsigned from;
    unsigned expected;
  };
  const unsigned none = kvx_String::kNotFound;
  // The result counts from the start of the text, not from the starting position: searching from 2
  // finds the dot at 3. A start beyond the end finds nothing, and with 0xFFFFFFFF a sum of start
  // and needle length would wrap to 0.
  Case cases[] = {
      {u"1.3.6", u".", 0, 1},     {u"1.3.6", u".", 2, 3},      {u"1.3.6", u".", 4, none},
      {u"1.3.6", u"3.6", 0, 2},   {u"1.3.6", u"1.3.6.1", 0, none}, {u"1.3.6", u"x", 0, none},
      {u"1.3.6", u"6", 4, 4},     {u"1.3.6", u"6", 5, none},   {u"1.3.6", u".", 0xFFFFFFFF, none},
  };
  for (const Case& c : cases) EXPECT_EQ(kvx_String(c.haystack).indexOf(c.needle, c.from), c.expected);
  EXPECT_EQ(kvx_String(u"1.3.6").indexOf(u"."), 1u);
  EXPECT_EQ(none, 0xFFFFFFFFu);
}

TEST(WideString, SubstringAndCharAt) {
  kvx_String s(u"hello");
  EXPECT_EQ(text(s.substring(1, 3)), u"ell");
  EXPECT_EQ(text(s.substring(0, 5)), u"hello");
  // A range that runs past the end gives the empty string, not the part that exists.
  EXPECT_EQ(s.substring(2, 10).getLength(), 0u);
  EXPECT_EQ(s.substring(5, 0).getLength(), 0u);
  // Start plus length wraps to 1 here, which would look like a valid end, so the bounds check must
  // not rely on that sum.
  EXPECT_EQ(s.substring(0xFFFFFFFF, 2).getLength(), 0u);
  EXPECT_EQ(s.charAt(0), u'h');
  EXPECT_EQ(s.charAt(4), u'o');
  // An index at or past the length returns NUL.
  EXPECT_EQ(s.charAt(5), u'\0');
  EXPECT_EQ(s.charAt(1000), u'\0');
}

// Mapping returns new strings, reaches letters beyond ASCII and leaves digits and the source
// alone.
TEST(WideString, CaseMappedCopies) {
  kvx_String s(u"Ab\u00c7\u03a3z1");
  EXPECT_EQ(text(s.toLowerCase()), u"ab\u00e7\u03c3z1");
  EXPECT_EQ(text(s.toUpperCase()), u"AB\u00c7\u03a3Z1");
  EXPECT_EQ(text(s), u"Ab\u00c7\u03a3z1");
}

TEST(WideString, ValueOfIsPlainDecimal) {
  // The casts choose the overload. An int8_t is a character type in C++, so this case shows that
  // it is printed as a number.
  EXPECT_EQ(text(kvx_String::valueOf(static_cast<int8_t>(-128))), u"-128");
  EXPECT_EQ(text(kvx_String::valueOf(static_cast<int16_t>(32767))), u"32767");
  // This value has no positive counterpart in 32 bits, so negating it before printing would
  // overflow.
  EXPECT_EQ(text(kvx_String::valueOf(static_cast<int32_t>(INT32_MIN))), u"-2147483648");
  EXPECT_EQ(text(kvx_String::valueOf(0)), u"0");
  EXPECT_EQ(text(kvx_String::valueOf(static_cast<uint32_t>(4294967295u))), u"4294967295");
  EXPECT_EQ(text(kvx_String::valueOf(static_cast<int64_t>(-9000000000))), u"-9000000000");
}

}  // namespace
