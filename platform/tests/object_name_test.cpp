/*
 * Checks the file names that objectFileName builds from an object kind, a UTF-16 name and an
 * instance tag. Short names must come out exactly as listed, with separators, spaces and other
 * special characters escaped. Names of different kinds, tags or letter cases must differ, and
 * names too long for a directory entry must be shortened yet stay distinct.
 */
#include "kvx/platform/object_name.h"

#include <climits>
#include <gtest/gtest.h>
#include <set>

namespace kvx::platform {
namespace {

constexpr char kTag[] = "0123456789ab";

TEST(ObjectName, EscapesEverythingAFileNameCouldMisread) {
  struct Case {
    std::u16string name;
    std::string expected;
  } cases[] = {
      {u"KVX_box_EVT", "kvx.0123456789ab.e.KVX_box_EVT"},
      {u"a\\b", "kvx.0123456789ab.e.a%5Cb"},
      {u"a/b", "kvx.0123456789ab.e.a%2Fb"},
      {u"with space", "kvx.0123456789ab.e.with%20space"},
      {u"100%", "kvx.0123456789ab.e.100%25"},
      {u"caf\u00e9", "kvx.0123456789ab.e.caf%E9"},
      {u"\u4e2d", "kvx.0123456789ab.e.^4E2D"},
      {u"#^", "kvx.0123456789ab.e.%23%5E"},
      {std::u16string(u"a\0b", 3), "kvx.0123456789ab.e.a%00b"},
  };
  for (const Case& c : cases) EXPECT_EQ(objectFileName(ObjectKind::Event, c.name, kTag), c.expected);
}

TEST(ObjectName, KindsAndInstancesHaveSeparateNameSpaces) {
  std::set<std::string> names = {
      objectFileName(ObjectKind::Section, u"X", kTag),
      objectFileName(ObjectKind::Mutex, u"X", kTag),
      objectFileName(ObjectKind::Event, u"X", kTag),
      objectFileName(ObjectKind::Event, u"X", "ba9876543210"),
  };
  EXPECT_EQ(names.size(), 4u);
  EXPECT_NE(objectFileName(ObjectKind::Event, u"x", kTag), objectFileName(ObjectKind::Event, u"X", kTag));
}

TEST(ObjectName, LongNamesFitAndStayDistinct) {
  // Each backslash escapes to the three characters %5C, so 400 of them would need 1200. The names
  // differ only in their last unit, so plain truncation would make them equal.
  std::u16string base(400, u'\\');
  std::u16string other = base;
  other.back() = u'/';
  std::string first = objectFileName(ObjectKind::Section, base, kTag);
  std::string second = objectFileName(ObjectKind::Section, other, kTag);
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_LE(name.size(), static_cast<size_t>(NAME_MAX));
    EXPECT_EQ(name.find('/'), std::string::npos);
    // A '#' from the name itself is escaped to %23, so a bare one marks a shortened name.
    EXPECT_NE(name.find('#'), std::string::npos);
  }

  // The longest name that is kept whole, and one unit more.
  std::u16string kept(200, u'a');
  EXPECT_EQ(objectFileName(ObjectKind::Section, kept, kTag).find('#'), std::string::npos);
  EXPECT_NE(objectFileName(ObjectKind::Section, kept + u"a", kTag).find('#'), std::string::npos);
}

}  // namespace
}  // namespace kvx::platform
