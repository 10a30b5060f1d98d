// The grid text as a template for labels.
#include <gtest/gtest.h>

#include <cstring>

#include "grid_text.h"

namespace kvx::reader {
namespace {

kvx::barcode::GridRecord grid(const std::u16string& text, uint16_t length) {
  kvx::barcode::GridRecord record{};
  std::memcpy(record.text, text.data(), std::min<size_t>(text.size(), 33) * sizeof(char16_t));
  record.length = length;
  return record;
}

TEST(GridText, ShapesLabels) {
  const struct {
    std::u16string text;
    std::string label;
    std::string expected;
  } cases[] = {
      {u"%s", "ABC", "ABC"},           {u"", "ABC", "ABC"},          {u"[%s]", "ABC", "[ABC]"},
      {u"%s%s", "AB", "ABAB"},         {u"100%%", "ABC", "100%"},    {u"%%s%s", "AB", "%sAB"},
      {u"fixed", "ABC", "fixed"},      {u"%", "AB", "%"},            {u"%d%s", "AB", "%dAB"},
      {u"\u00E9%s", "AB", "\xE9" "AB"},  // é in the device's code page (1252)
  };
  for (const auto& c : cases) {
    const GridText text(grid(c.text, static_cast<uint16_t>(c.text.size() + 1)));
    EXPECT_EQ(text.apply(c.label), c.expected) << c.label;
    EXPECT_EQ(text.lengthFor(c.label.size()), c.expected.size());
  }
}

TEST(GridText, LengthAndTerminatorBoundTheText) {
  // The length counts the terminator; text after a NUL is not part of it.
  EXPECT_EQ(GridText(grid(u"<%s>", 4)).apply("A"), "<A");
  EXPECT_EQ(GridText(grid(std::u16string(u"<%s\0>", 5), 6)).apply("A"), "<A");
  EXPECT_EQ(GridText(grid(u"[%s]", 0)).apply("A"), "A");
  EXPECT_EQ(GridText().apply("A"), "A");
}

}  // namespace
}  // namespace kvx::reader
