/*
 * Checks the filter functions directly on a FilterBlock in local memory, with no library loaded
 * and no shared section. Tests send a request through the fixture's set, which validates before
 * storing, and then ask filterPasses for single codes or copyFilter for the whole filter. The
 * repair tests write to the block's fields directly instead. Each test starts from a fresh block,
 * since gtest builds a new fixture for every test.
 */
#include "event_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kvx/platform/debug_output.h"

namespace kvx::evlog {
namespace {

namespace codes = kvx::status::eventlog;

constexpr uint32_t kFacility = 0x12E;
// Severity sits in bits 30-31 and the facility from bit 16 up, so warningOf(0x12E) is 0x812E0007.
constexpr uint32_t warningOf(uint32_t facility) { return 0x80000000u | facility << 16 | 7; }
constexpr uint32_t errorOf(uint32_t facility) { return 0xC0000000u | facility << 16 | 7; }
constexpr uint32_t informationalOf(uint32_t facility) { return 0x40000000u | facility << 16 | 7; }

class FilterTest : public ::testing::Test {
protected:
  FilterTest() {
    // Gives padding bytes a known value as well, since a test below compares whole blocks with
    // memcmp.
    std::memset(&block_, 0, sizeof block_);
    initializeFilterBlock(block_);
    resetFilterLists(block_);
  }

  uint32_t set(std::vector<FacilityFilter> facilities, uint32_t defaultMask, std::vector<uint32_t> eventCodes = {}) {
    const FilterRequest request{facilities.data(), static_cast<uint16_t>(facilities.size()),
                                static_cast<uint16_t>(defaultMask), eventCodes.data(),
                                static_cast<uint16_t>(eventCodes.size())};
    // Validation gets the request but not the block, so a refused request leaves block_ as it was.
    const uint32_t result = validateFilter(request);
    if (result == codes::kSuccess) storeFilter(block_, request);
    return result;
  }

  FilterBlock block_;
};

TEST_F(FilterTest, TheFirstFacilityFilterNamingTheFacilityDecidesThenTheCodeList) {
  // The facility is listed twice with different masks: a dropped warning shows that the search
  // ends at the first entry, because the second, 15, would let it through.
  ASSERT_EQ(set({{kFacility, kErrorBit}, {kFacility, 15}, {0x103, 0}}, 15, {warningOf(0x103)}), codes::kSuccess);
  struct Case {
    uint32_t code;
    bool passes;
  } cases[] = {
      {warningOf(kFacility), false},        // its filter lacks the bit; the default is not asked
      {errorOf(kFacility), true},           // its filter has the bit
      {warningOf(0x199), true},             // no filter: the default mask
      {informationalOf(0x103), false},      // a mask of 0 drops all
      {warningOf(0x103), true},             // ... except the listed codes
      {warningOf(0x199) | 0x1000'0000u, true},  // bits 28-29 are not part of the facility...
  };
  for (const Case& c : cases) EXPECT_EQ(filterPasses(block_, c.code), c.passes) << std::hex << c.code;

  // ... but the code list compares all 32 bits.
  ASSERT_EQ(set({{kFacility, kErrorBit}}, 15, {warningOf(kFacility)}), codes::kSuccess);
  EXPECT_TRUE(filterPasses(block_, warningOf(kFacility)));
  // One more in the low word misses the list, and the facility's error-only mask then drops the
  // warning.
  EXPECT_FALSE(filterPasses(block_, warningOf(kFacility) + 1));
  EXPECT_FALSE(filterPasses(block_, warningOf(kFacility) | 0x1000'0000u));
}

TEST_F(FilterTest, TheDefaultMaskSelectsSeverities) {
  ASSERT_EQ(set({}, kWarningBit | kErrorBit), codes::kSuccess);
  // 0x01030001 has 0 in bits 30-31, the lowest severity, which the mask leaves out just like
  // informational.
  EXPECT_FALSE(filterPasses(block_, 0x01030001));
  EXPECT_FALSE(filterPasses(block_, informationalOf(0x103)));
  EXPECT_TRUE(filterPasses(block_, warningOf(0x103)));
  EXPECT_TRUE(filterPasses(block_, errorOf(0x103)));
}

TEST_F(FilterTest, ValidationStopsAtTheFirstFailureAndChangesNothing) {
  ASSERT_EQ(set({{1, 1}}, 3, {42}), codes::kSuccess);
  const std::vector<FacilityFilter> eleven(11, FacilityFilter{1, 1});
  const std::vector<uint32_t> twentyOne(21, 7);
  // Several rows carry more than one fault, so the result tells the order of the checks: default
  // mask, number of facility filters, number of codes, then the entries one by one, with the
  // facility before its mask.
  struct Case {
    const char* what;
    std::vector<FacilityFilter> facilities;
    uint32_t defaultMask;
    std::vector<uint32_t> codes;
    uint32_t result;
  } cases[] = {
      {"mask 16 before anything else", eleven, 16, twentyOne, codes::kBadSeverityMask},
      {"11 facility filters", eleven, 15, twentyOne, codes::kTooManyFacilityFilters},
      {"21 codes", {{4096, 16}}, 15, twentyOne, codes::kTooManyEventCodes},
      {"facility 4096", {{1, 1}, {4096, 16}}, 15, {}, codes::kBadFacility},
      {"entry mask 16", {{1, 16}, {4096, 1}}, 15, {}, codes::kBadSeverityMask},
      {"the largest of everything", std::vector<FacilityFilter>(10, FacilityFilter{4095, 15}), 15,
       std::vector<uint32_t>(20, 1), codes::kSuccess},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilterBlock before;
    std::memcpy(&before, &block_, sizeof before);
    EXPECT_EQ(set(c.facilities, c.defaultMask, c.codes), c.result);
    if (c.result != codes::kSuccess) {
      EXPECT_EQ(std::memcmp(&before, &block_, sizeof before), 0);
    }
  }
}

TEST_F(FilterTest, CopyingOutNeedsRoomForEveryEntryAndWritesNothingOtherwise) {
  ASSERT_EQ(set({{kFacility, 8}, {0x199, 4}}, 12, {1, 2, 3}), codes::kSuccess);
  FacilityFilter facilities[2] = {{0xAAAA, 0xAAAA}, {0xAAAA, 0xAAAA}};
  uint32_t eventCodes[3] = {0xAAAA, 0xAAAA, 0xAAAA};
  uint16_t facilityCount = 0xAAAA, defaultMask = 0xAAAA, codeCount = 0xAAAA;
  auto copy = [&](uint16_t facilityCapacity, uint16_t codeCapacity) {
    return copyFilter(block_, FilterOutput{facilities, facilityCapacity, &facilityCount, &defaultMask, eventCodes,
                                           codeCapacity, &codeCount});
  };

  // Both buffers are too short here and the facility one is reported, so it is checked first.
  EXPECT_EQ(copy(1, 0), codes::kFacilityBufferTooSmall);
  // The facilities would fit, yet nothing of them is written: both sizes are checked before the
  // first write.
  EXPECT_EQ(copy(2, 2), codes::kCodeBufferTooSmall);
  EXPECT_EQ(facilityCount, 0xAAAA);
  EXPECT_EQ(facilities[0].facility, 0xAAAA);
  EXPECT_EQ(eventCodes[0], 0xAAAAu);

  EXPECT_EQ(copy(2, 3), codes::kSuccess);
  EXPECT_EQ(facilityCount, 2);
  EXPECT_EQ(defaultMask, 12);
  EXPECT_EQ(codeCount, 3);
  EXPECT_EQ(facilities[1].facility, 0x199);
  EXPECT_EQ(facilities[1].mask, 4);
  EXPECT_EQ(eventCodes[2], 3u);
}

TEST_F(FilterTest, ABlockWithCountsOrANameThatDoNotFitIsRepaired) {
  block_.facilityCount = 300;
  block_.codeCount = 21;
  // No terminator is left anywhere in the array, so the name does not end inside its field.
  std::fill(std::begin(block_.valueName), std::end(block_.valueName), u'X');
  platform::DebugOutputCapture capture;

  EXPECT_TRUE(repairFilterBlock(block_));
  EXPECT_EQ(block_.facilityCount, kMaxFacilityFilters);
  EXPECT_EQ(block_.codeCount, kMaxEventCodes);
  EXPECT_EQ(filterValueName(block_), u"EventFilter");
  EXPECT_TRUE(capture.contains("EventLog: filter block repaired")) << capture.text();
  // A repaired block needs no second repair, so the call reports that it changed nothing.
  EXPECT_FALSE(repairFilterBlock(block_));
}

TEST_F(FilterTest, AStoredValueNameIsKept) {
  const char16_t name[] = u"OtherFilter";
  // sizeof counts the terminating null too, so the copied name is properly ended.
  std::memcpy(block_.valueName, name, sizeof name);
  EXPECT_FALSE(repairFilterBlock(block_));
  EXPECT_EQ(filterValueName(block_), u"OtherFilter");
}

}  // namespace
}  // namespace kvx::evlog
