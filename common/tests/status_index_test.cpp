// The status index as the tools read it: names for values, values for
// names, and one line that never hides an unknown code.
#include "kvx/status_index.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kvx::status_index {
namespace {

TEST(StatusIndex, EveryCodeBelongsToAFacilityOfTheSystemAndEveryNameIsUniqueInItsGroup) {
  // Keyed as group.name because a bare name may stand in two groups, as SectionMapFailed does;
  // insert's second is false for a repeat.
  std::set<std::string, std::less<>> names;
  for (const StatusEntry& entry : allStatusCodes()) {
    SCOPED_TRACE(std::string(entry.name));
    EXPECT_FALSE(entry.group.empty());
    EXPECT_FALSE(facilityName(kvx::facility(entry.value)).empty());
    EXPECT_FALSE(entry.name.empty());
    EXPECT_FALSE(entry.text.empty());
    EXPECT_NE(entry.name[0], 'k');
    EXPECT_TRUE(names.insert(std::string(entry.group) + "." + std::string(entry.name)).second) << "named twice";
  }
}

TEST(StatusIndex, DescribesKnownSharedAndUnknownCodes) {
  struct Case {
    uint32_t value;
    const char* line;
  };
  // One case for each shape of line: a single name, names that share a value joined by a slash, a
  // known facility without a name, and a facility shown as its number. The top two bits give the
  // severity: 0xC1920000 starts with 11, error; 0x81990042 with 10, warning; 0x41480017 with 01,
  // informational.
  const Case cases[] = {
      {0xC12E000C, "0xC12E000C QueryValueFailed (registry, error)"},
      {0x01030001, "0x01030001 Success (event log, success)"},
      {0x41480017, "0x41480017 TraceUcs2ToUtf8 (sub-agent, informational)"},
      {0xC1920000, "0xC1920000 AllocationFailed / GetPositionOutOfRange (SNMP values, error)"},
      {0x81990042, "0x81990042 (bar code, warning)"},
      {0xC0050001, "0xC0050001 (facility 0x005, error)"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.value), c.line);
  EXPECT_EQ(textOf(0xC12E000C), "the registry value can't be read");
  EXPECT_EQ(textOf(0xC0050001), "");
}

TEST(StatusIndex, NamesAreFoundWhateverTheirCaseWithOrWithoutTheLeadingK) {
  for (const char* name : {"QueryValueFailed", "kQueryValueFailed", "queryvaluefailed"}) {
    uint32_t value = 0;
    EXPECT_TRUE(valueOfName(name, &value)) << name;
    EXPECT_EQ(value, 0xC12E000Cu) << name;
  }
  // The group prefix settles a name that two groups share. It is not the facility: the EventLog
  // value lies in 0x12E, which describe calls registry.
  for (const auto& [name, expected] : {std::pair{"mailbox.SectionMapFailed", 0xC197000Au},
                                       std::pair{"EventLog.kSectionMapFailed", 0xC12E0001u}}) {
    uint32_t value = 0;
    EXPECT_TRUE(valueOfName(name, &value)) << name;
    EXPECT_EQ(value, expected) << name;
  }
  // A marker value: the three failed lookups must leave the output as it was.
  uint32_t value = 7;
  EXPECT_FALSE(valueOfName("SectionMapFailed", &value)) << "in two groups: ambiguous";
  EXPECT_FALSE(valueOfName("NoSuchCode", &value));
  EXPECT_FALSE(valueOfName("", &value));
  EXPECT_EQ(value, 7u);
}

}  // namespace
}  // namespace kvx::status_index
