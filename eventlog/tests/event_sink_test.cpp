// The seam between the libraries that report events and the event log: the
// log takes the process's events while it is loaded, and an override in
// front of it takes them for its own lifetime.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kvx/platform/event_sink.h"
#include "loaded_log.h"
#include "test_instance.h"

namespace kvx::evlog {
namespace {

using namespace test;

constexpr uint32_t kError = 0xC1990003;
constexpr uint32_t kOtherError = 0xC1990004;

std::vector<uint32_t> overridden;
uint32_t recordInFront(uint32_t code, uint32_t, uint32_t) {
  overridden.push_back(code);
  return 0x01030001;
}

class EventSinkTest : public ::testing::Test {
protected:
  kvx::test::TestInstance instance_;
};

TEST_F(EventSinkTest, ReportedEventsReachTheEventLogOnlyWhileItIsLoaded) {
  EXPECT_EQ(platform::logEvent(kError, 1, 2), platform::kEventNotStored);

  std::optional<EventLogLibrary> log(loadEventLog());
  EXPECT_EQ(platform::logEvent(kError, 1, 2), status::eventlog::kSuccess);
  const std::vector<EventRecord> records = readRecords(*log, true);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, kError);
  EXPECT_EQ(records[0].parameter1, 1u);
  EXPECT_EQ(records[0].parameter2, 2u);

  log.reset();  // unloads the library: its sink must go with it
  EXPECT_EQ(platform::logEvent(kError, 1, 2), platform::kEventNotStored);
}

TEST_F(EventSinkTest, AnOverrideTakesEventsInFrontOfTheLogUntilItEnds) {
  EventLogLibrary log = loadEventLog();
  overridden.clear();
  {
    platform::EventSinkOverride inFront(&recordInFront);
    platform::logEvent(kError, 0, 0);
    EXPECT_EQ(overridden, std::vector<uint32_t>{kError});
    EXPECT_TRUE(readCodes(log, true).empty());
  }
  platform::logEvent(kOtherError, 0, 0);
  EXPECT_EQ(overridden, std::vector<uint32_t>{kError});
  EXPECT_EQ(readCodes(log, true), std::vector<uint32_t>{kOtherError});
}

}  // namespace
}  // namespace kvx::evlog
