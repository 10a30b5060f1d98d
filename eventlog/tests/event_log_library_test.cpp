// The event log as one process uses it: the real library, loaded into the
// test's own device instance.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/instance.h"
#include "kvx/platform/object_name.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/shared_section.h"
#include "kvx/platform/thread.h"
#include "loaded_log.h"
#include "shared_layout.h"
#include "test_instance.h"

namespace kvx::evlog {
namespace {

using namespace test;
using platform::DebugOutputCapture;
namespace codes = kvx::status::eventlog;

// Facility 0x199 in three severities: the top two bits are 1, 2 and 3, so the default mask of 12
// drops the first and passes the other two.
constexpr uint32_t kInformational = 0x41990001;
constexpr uint32_t kWarning = 0x81990002;
constexpr uint32_t kError = 0xC1990003;

// The logs are locals of the test bodies and the instance is a member of the fixture, so each log
// unloads while the instance it was loaded into still exists.
class EventLogLibraryTest : public ::testing::Test {
protected:
  // Runs SQL on the device registry, as another program could.
  void registrySql(const char* sql) {
    platform::HKEY key = nullptr;  // the first registry call creates the database
    // A failed ASSERT returns from this helper and not from the test that called it, so the test
    // body runs on without the SQL having been run.
    ASSERT_EQ(platform::regCreateKey(platform::HKEY_LOCAL_MACHINE, u"Software\\Velmora", &key), 0u);
    platform::regCloseKey(key);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(platform::registryDatabasePath().c_str(), &db), SQLITE_OK);
    // Waits up to 10 seconds for a lock another connection holds on the database, where the call
    // would otherwise fail at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 10000);
    char* message = nullptr;
    // message stays null on success, hence the fallback text; sqlite3_free accepts null.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
  }

  kvx::test::TestInstance instance_;
};

TEST_F(EventLogLibraryTest, AFirstStartWithoutStoredFilterLetsWarningsAndErrorsThroughAndSavesThat) {
  EventLogLibrary log = loadEventLog();

  std::optional<Filter> filter = getFilter(log);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->defaultMask, 12);
  EXPECT_TRUE(filter->facilities.empty());
  EXPECT_TRUE(filter->codes.empty());

  // The first start saves its defaults at once: the value is an image of the whole FilterBlock,
  // trace settings and ring capacity included.
  const std::vector<uint8_t> stored = storedFilterValue();
  ASSERT_EQ(stored.size(), sizeof(FilterBlock));
  FilterBlock image;
  std::memcpy(&image, stored.data(), sizeof image);
  EXPECT_EQ(image.defaultMask, 12);
  EXPECT_EQ(image.facilityCount, 0);
  EXPECT_EQ(image.codeCount, 0);
  EXPECT_EQ(std::u16string(image.valueName), u"EventFilter");
  EXPECT_EQ(image.traceCriteria, 0x41040004u);
  EXPECT_EQ(image.traceMode, 0u);
  EXPECT_EQ(image.capacity, 400);

  // A dropped event still returns success, so the result does not tell whether a record was
  // stored; reading the ring does.
  EXPECT_EQ(log.logEvent(kInformational, 1, 2), codes::kSuccess);
  EXPECT_EQ(log.logEvent(kWarning, 3, 4), codes::kSuccess);
  EXPECT_EQ(readCodes(log), std::vector<uint32_t>{kWarning});
}

TEST_F(EventLogLibraryTest, ARecordHoldsTheEventTheLocalTimeAndTheThread) {
  EventLogLibrary log = loadEventLog();
  const platform::LocalTime before = platform::localTime();
  ASSERT_EQ(log.logEvent(kError, 0xDEADBEEF, 0xFFFFFFFF), codes::kSuccess);
  const platform::LocalTime after = platform::localTime();

  const std::vector<EventRecord> records = readRecords(log);
  ASSERT_EQ(records.size(), 1u);
  const EventRecord& r = records[0];
  EXPECT_EQ(r.code, kError);
  EXPECT_EQ(r.parameter1, 0xDEADBEEFu);
  EXPECT_EQ(r.parameter2, 0xFFFFFFFFu);
  EXPECT_EQ(r.threadId, platform::currentThreadId());
  EXPECT_EQ(r.unused, 0);
  EXPECT_EQ(r.fullYear(), before.year);
  EXPECT_EQ(r.month(), before.month);
  EXPECT_EQ(r.dayOfWeek(), before.dayOfWeek);
  EXPECT_EQ(r.day, before.day);
  const auto secondsOf = [](unsigned h, unsigned m, unsigned s) { return (h * 60 + m) * 60 + s; };
  const unsigned stamped = secondsOf(r.hour, r.minute, r.second);
  EXPECT_GE(stamped + 1, secondsOf(before.hour, before.minute, before.second));  // the coarse clock may lag a tick
  EXPECT_LE(stamped, secondsOf(after.hour, after.minute, after.second));
}

TEST_F(EventLogLibraryTest, FourHundredAndOneEventsLeaveTheLastFourHundred) {
  EventLogLibrary log = loadEventLog();
  // One event more than the 400 slots overwrites the oldest, so 2 to 401 remain.
  for (uint32_t i = 1; i <= 401; ++i) log.logEvent(kError, i, 0);
  const std::vector<EventRecord> records = readRecords(log);
  ASSERT_EQ(records.size(), 400u);
  EXPECT_EQ(records.front().parameter1, 2u);
  EXPECT_EQ(records.back().parameter1, 401u);
}

TEST_F(EventLogLibraryTest, ReadingAnEmptyRingWithRestartGivesNothingAndLaterEventsFollow) {
  EventLogLibrary log = loadEventLog();
  EXPECT_TRUE(readCodes(log, /*restart=*/true).empty());
  log.logEvent(kError, 0, 0);
  EXPECT_EQ(readCodes(log), std::vector<uint32_t>{kError});
  EXPECT_TRUE(readCodes(log).empty());
  log.logEvent(kWarning, 0, 0);
  // Reading moves the reader's position and leaves the records in the ring, so a restart returns
  // the event read before along with the new one.
  EXPECT_EQ(readCodes(log, /*restart=*/true), (std::vector<uint32_t>{kError, kWarning}));
}

TEST_F(EventLogLibraryTest, ClearingEmptiesTheRingForEveryReader) {
  EventLogLibrary log = loadEventLog();
  log.logEvent(kError, 1, 0);
  log.logEvent(kError, 2, 0);
  ASSERT_EQ(readCodes(log).size(), 2u);
  EXPECT_EQ(log.clearEventLog(), kDone);
  EXPECT_TRUE(readCodes(log).empty());
  // A restart goes back to the oldest record there is, so an empty result shows that the records
  // are gone and not merely marked as read.
  EXPECT_TRUE(readCodes(log, /*restart=*/true).empty());
  log.logEvent(kWarning, 3, 0);
  EXPECT_EQ(readCodes(log), std::vector<uint32_t>{kWarning});
}

TEST_F(EventLogLibraryTest, AFacilityFilterOverridesTheDefaultMaskAndTheCodeListOverridesBoth) {
  EventLogLibrary log = loadEventLog();
  const uint32_t listed = 0x812E0007;
  // The default mask 15 would let all four events below through, so the one that is missing is
  // dropped by the facility's error-only entry.
  ASSERT_EQ(setFilter(log, {{{0x12E, kErrorBit}}, 15, {listed}}), codes::kSuccess);
  log.logEvent(0x812E0006, 0, 0);  // warning of the facility: dropped
  log.logEvent(listed, 0, 0);      // ... unless listed
  log.logEvent(0xC12E0006, 0, 0);  // error of the facility
  log.logEvent(0x81990006, 0, 0);  // warning of another facility
  EXPECT_EQ(readCodes(log), (std::vector<uint32_t>{listed, 0xC12E0006, 0x81990006}));
}

TEST_F(EventLogLibraryTest, AFilterThatFailsValidationLeavesTheOldOne) {
  EventLogLibrary log = loadEventLog();
  const Filter good{{{0x12E, 8}}, 4, {0xC1030002}};
  ASSERT_EQ(setFilter(log, good), codes::kSuccess);
  // Taken after the good filter is stored, so the comparison at the end shows that none of the
  // refused ones reached the registry.
  const std::vector<uint8_t> savedBefore = storedFilterValue();

  const struct {
    Filter filter;
    uint32_t result;
  } cases[] = {
      {{std::vector<FacilityFilter>(11, FacilityFilter{1, 1}), 15, {}}, codes::kTooManyFacilityFilters},
      {{{{1, 16}}, 15, {}}, codes::kBadSeverityMask},
      {{{{4096, 1}}, 15, {}}, codes::kBadFacility},
      {{{}, 16, {}}, codes::kBadSeverityMask},
      {{{}, 15, std::vector<uint32_t>(21, 1)}, codes::kTooManyEventCodes},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(setFilter(log, c.filter), c.result);
    std::optional<Filter> now = getFilter(log);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->defaultMask, 4);
    ASSERT_EQ(now->facilities.size(), 1u);
    EXPECT_EQ(now->facilities[0].facility, 0x12E);
    EXPECT_EQ(now->codes, std::vector<uint32_t>{0xC1030002});
  }
  EXPECT_EQ(storedFilterValue(), savedBefore);
}

TEST_F(EventLogLibraryTest, ReadingTheFilterNeedsRoomAndTheOneSelector) {
  EventLogLibrary log = loadEventLog();
  ASSERT_EQ(setFilter(log, {{{0x12E, 8}}, 12, {1, 2}}), codes::kSuccess);
  FacilityFilter facility{0xAAAA, 0xAAAA};
  uint32_t eventCodes[2] = {};
  uint16_t facilityCount = 0xAAAA, mask = 0xAAAA, codeCount = 0xAAAA;

  // Each call breaks one condition and leaves the rest in order: room for 0 of 1 facilities, then
  // for 1 of 2 codes, then an unknown selector. The 0xAAAA marks must survive all three.
  EXPECT_EQ(log.getEventFilter(kEventLogFilter, &facility, 0, &facilityCount, &mask, eventCodes, 2, &codeCount),
            codes::kFacilityBufferTooSmall);
  EXPECT_EQ(log.getEventFilter(kEventLogFilter, &facility, 1, &facilityCount, &mask, eventCodes, 1, &codeCount),
            codes::kCodeBufferTooSmall);
  EXPECT_EQ(log.getEventFilter(2, &facility, 1, &facilityCount, &mask, eventCodes, 2, &codeCount),
            codes::kBadSelector);
  EXPECT_EQ(facility.facility, 0xAAAA);
  EXPECT_EQ(facilityCount, 0xAAAA);
  EXPECT_EQ(mask, 0xAAAA);
  EXPECT_EQ(log.setEventFilter(2, nullptr, 0, 15, nullptr, 0), codes::kBadSelector);
  // Mask 15 was valid, so 12 still in place shows that the selector alone had the request refused.
  EXPECT_EQ(getFilter(log)->defaultMask, 12);

  // Counts and capacities are 16-bit values.
  EXPECT_EQ(log.getEventFilter(kEventLogFilter, &facility, 0x10001, &facilityCount, &mask, eventCodes, 0x10002,
                               &codeCount),
            codes::kSuccess);
  // The capacities were cut to their low 16 bits, 1 and 2, which is just enough for the stored
  // filter.
  EXPECT_EQ(facilityCount, 1);
  EXPECT_EQ(codeCount, 2);
}

TEST_F(EventLogLibraryTest, TheFilterAndTheTracePointComeBackFromTheRegistryOnTheNextStart) {
  {
    // The inner scope unloads this log before the second load, which therefore builds its state
    // anew from the registry.
    EventLogLibrary log = loadEventLog();
    ASSERT_EQ(log.setTracePointCriteria(0xC1990003, kTraceStart), kDone);
    ASSERT_EQ(log.logEvent(0xC1990003, 0, 0), codes::kSuccess);  // triggers
    ASSERT_EQ(setFilter(log, {{{0x12E, 8}, {0x199, 6}}, 1, {0x812E0001, 0x412E0002}}), codes::kSuccess);
  }  // the last process unloads: the shared state is gone, the registry keeps the filter

  // The filter and the trace state share one block, so one saved value brings back both.
  const std::vector<uint8_t> stored = storedFilterValue();
  ASSERT_EQ(stored.size(), 180u);
  FilterBlock image;
  std::memcpy(&image, stored.data(), sizeof image);
  EXPECT_EQ(image.facilityCount, 2);
  EXPECT_EQ(image.facilityFilters[1].facility, 0x199);
  EXPECT_EQ(image.facilityFilters[1].mask, 6);
  EXPECT_EQ(image.defaultMask, 1);
  EXPECT_EQ(image.codeCount, 2);
  EXPECT_EQ(image.codes[1], 0x412E0002u);
  EXPECT_EQ(image.traceCriteria, 0xC1990003u);
  EXPECT_EQ(image.traceMode, kTraceStart);
  // Arming in start mode sets 400 - 1 = 399, and storing the trigger takes one more.
  EXPECT_EQ(image.traceCountdown, 398);
  EXPECT_EQ(image.traceStatus, kTraceTriggered);

  EventLogLibrary log = loadEventLog();
  std::optional<Filter> filter = getFilter(log);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->defaultMask, 1);
  ASSERT_EQ(filter->facilities.size(), 2u);
  EXPECT_EQ(filter->facilities[0].facility, 0x12E);
  EXPECT_EQ(filter->facilities[0].mask, 8);
  EXPECT_EQ(filter->codes, (std::vector<uint32_t>{0x812E0001, 0x412E0002}));
  const Trace trace = getTrace(log);
  EXPECT_EQ(trace.criteria, 0xC1990003u);
  EXPECT_EQ(trace.mode, kTraceStart);
  EXPECT_EQ(trace.status, kTraceTriggered);
  EXPECT_TRUE(readCodes(log).empty()) << "the ring itself is not kept";
}

TEST_F(EventLogLibraryTest, TheFirstStartTakesTheCapacityFromQueueSize) {
  // The setting counts by its low 16 bits, so 0x10007 gives 7; where these are 0, as for 0 and
  // 0x10000, the capacity is 400.
  const struct {
    uint32_t queueSize;
    size_t held;
  } cases[] = {{100, 100}, {0x10000 + 7, 7}, {0, 400}, {0x10000, 400}, {1, 1}};
  // log goes out of scope at the end of each pass, so the next pass sets the ring up again with
  // the new queue size.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queueSize);
    setQueueSize(c.queueSize);
    EventLogLibrary log = loadEventLog();
    // 450 events exceed each capacity in the table, so the number of records left is the capacity
    // itself.
    for (uint32_t i = 0; i < 450; ++i) log.logEvent(kError, i, 0);
    const std::vector<EventRecord> records = readRecords(log);
    ASSERT_EQ(records.size(), c.held);
    EXPECT_EQ(records.back().parameter1, 449u);
  }
}

TEST_F(EventLogLibraryTest, AQueueSizeThatCannotBeReadIsLoggedAndGivesFourHundred) {
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::regCreateKey(platform::HKEY_LOCAL_MACHINE, u"Software\\Velmora\\EventLog", &key), 0u);
  const uint32_t hundred = 100;  // right size, wrong type
  ASSERT_EQ(platform::regSetValue(key, u"QueueSize", platform::REG_BINARY, &hundred, sizeof hundred), 0u);
  platform::regCloseKey(key);

  // Must exist before the library loads, because the message comes while the log is being set up.
  DebugOutputCapture capture;
  EventLogLibrary log = loadEventLog();
  EXPECT_TRUE(capture.contains("KVXLogException: 0xC12E000D; #Params: 1; Params: 0x00000003 0x00000000\r\n"))
      << capture.text();
  for (uint32_t i = 0; i < 450; ++i) log.logEvent(kError, i, 0);
  EXPECT_EQ(readRecords(log).size(), 400u);
}

TEST_F(EventLogLibraryTest, AFilterTheRegistryRefusesToStoreIsStillInForceAndTheRefusalIsLogged) {
  EventLogLibrary log = loadEventLog();
  // The triggers make SQLite abort a write of the filter value. Both kinds are covered, because
  // the value already exists and replacing it may reach the table as an update or as an insert.
  registrySql(
      "CREATE TRIGGER refuse_insert BEFORE INSERT ON vals WHEN NEW.folded = 'EVENTFILTER' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
      "CREATE TRIGGER refuse_update BEFORE UPDATE ON vals WHEN NEW.folded = 'EVENTFILTER' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  DebugOutputCapture capture;

  // The failed write is logged while the filter call holds the lock.
  EXPECT_EQ(setFilter(log, {{}, kErrorBit, {}}), codes::kSuccess);
  EXPECT_TRUE(capture.contains("CRegistry::SetValue (Generic type) Error\n")) << capture.text();
  // The failure record is an error, so it passes the filter that has just come into force.
  const std::vector<EventRecord> records = readRecords(log);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, 0xC12E000Bu);
  EXPECT_NE(records[0].parameter1, 0u);
  EXPECT_EQ(getFilter(log)->defaultMask, kErrorBit);
  // Byte 42 lies in the image's default mask; 12 is the mask saved at the first start.
  EXPECT_EQ(storedFilterValue()[42], 12) << "the registry keeps the old filter";
}

TEST_F(EventLogLibraryTest, AFilterWhoseKeyCannotBeCreatedIsInForceButReported) {
  EventLogLibrary log = loadEventLog();
  // With the key gone, saving has to create it first, and the trigger refuses that. Here the
  // caller gets the failure as the result, unlike a refused value, which still returns success; in
  // both cases the new filter applies.
  ASSERT_EQ(platform::regDeleteTree(platform::HKEY_LOCAL_MACHINE, u"Software\\Velmora\\EventLog"), 0u);
  registrySql(
      "CREATE TRIGGER refuse_key BEFORE INSERT ON keys WHEN NEW.folded = 'EVENTLOG' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

  EXPECT_EQ(setFilter(log, {{}, kErrorBit, {}}), 0xC12E000Au);
  EXPECT_EQ(getFilter(log)->defaultMask, kErrorBit);
}

TEST_F(EventLogLibraryTest, AFirstStartWhoseDefaultFilterCannotBeSavedStillLogs) {
  // Set up before the library loads, so that it hits the first save. An insert trigger is enough,
  // since no value is stored yet that could be updated.
  registrySql(
      "CREATE TRIGGER refuse_insert BEFORE INSERT ON vals WHEN NEW.folded = 'EVENTFILTER' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EventLogLibrary log = loadEventLog();
  EXPECT_EQ(getFilter(log)->defaultMask, 12);
  // Dropped by the default mask, which leaves the failure record alone in the ring.
  log.logEvent(kInformational, 0, 0);
  // The refused write of the default filter, logged once the ring exists.
  const std::vector<uint32_t> codesLogged = readCodes(log);
  EXPECT_EQ(codesLogged, std::vector<uint32_t>{0xC12E000B});
  EXPECT_TRUE(storedFilterValue().empty());
}

TEST_F(EventLogLibraryTest, TheTracePointFreezesTheRingAroundItsTrigger) {
  // With 10 slots the countdown starts at 5 for middle, 0 for end and 9 for start. In the middle
  // case the trigger 100 lowers it to 4 and 101 to 105 bring it to -1, so 106 stops the log. Six
  // records from the trigger on leave room for the four before it, 96 to 99.
  setQueueSize(10);
  struct Case {
    const char* what;
    uint32_t criteria;
    uint32_t mode;
    std::vector<uint32_t> frozen;  // parameter 1 of the records left, 100 being the trigger
  } cases[] = {
      {"middle, bare severity", 3, kTraceMiddle, {96, 97, 98, 99, 100, 101, 102, 103, 104, 105}},
      {"end, bare severity", 3, kTraceEnd, {91, 92, 93, 94, 95, 96, 97, 98, 99, 100}},
      {"start, bare severity", 3, kTraceStart, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}},
      {"middle, full code", kError, kTraceMiddle, {96, 97, 98, 99, 100, 101, 102, 103, 104, 105}},
      {"end, full code", kError, kTraceEnd, {91, 92, 93, 94, 95, 96, 97, 98, 99, 100}},
      {"start, full code", kError, kTraceStart, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLogLibrary log = loadEventLog();
    // The trigger is an error and this filter passes warnings, so 100 is in the ring because the
    // trace stage overrides the filter for it.
    ASSERT_EQ(setFilter(log, {{}, kWarningBit, {}}), codes::kSuccess);  // errors are filtered out
    ASSERT_EQ(log.setTracePointCriteria(c.criteria, c.mode), kDone);
    // The trace state comes back from the registry on loading, so an explicit reset makes each
    // case start armed whatever the case before left behind.
    ASSERT_EQ(log.resetTracePoint(), kDone);
    for (uint32_t i = 1; i < 100; ++i) log.logEvent(kWarning, i, 0);
    log.logEvent(kError, 100, 0);
    // 99 more events are far more than a countdown of at most 9 allows, so the log has stopped by
    // the end in every mode.
    for (uint32_t i = 101; i < 200; ++i) log.logEvent(kWarning, i, 0);

    std::vector<uint32_t> frozen;
    for (const EventRecord& record : readRecords(log)) frozen.push_back(record.parameter1);
    EXPECT_EQ(frozen, c.frozen);
    EXPECT_EQ(getTrace(log).status, kTraceStopped);

    ASSERT_EQ(log.resetTracePoint(), kDone);
    EXPECT_EQ(getTrace(log).status, kTraceArmed);
    log.logEvent(kWarning, 300, 0);
    EXPECT_EQ(readRecords(log).back().parameter1, 300u) << "re-armed: logging resumes";
  }
}

// Another process may write anything into the shared sections; the log
// repairs what it needs before using it.
TEST_F(EventLogLibraryTest, ScribbledSharedStateIsRepairedNotTrusted) {
  EventLogLibrary log = loadEventLog();
  for (uint32_t i = 0; i < 5; ++i) log.logEvent(kError, i, 0);
  // Opens the same sections a second time, as another process would, so that writes through these
  // views reach the state the library uses.
  auto queue = platform::SharedSection::openExisting(kQueueSectionName);
  auto filter = platform::SharedSection::openExisting(kFilterSectionName);
  ASSERT_EQ(queue.error, 0u);
  ASSERT_EQ(filter.error, 0u);

  DebugOutputCapture capture;
  *static_cast<QueueHeader*>(queue.object.data()) = QueueHeader{-5, 70000, 3, 65535, 9};
  auto* block = static_cast<FilterBlock*>(filter.object.data());
  block->facilityCount = 0xFFFF;
  block->codeCount = 0xFFFF;
  std::fill(std::begin(block->valueName), std::end(block->valueName), u'Q');

  EXPECT_EQ(log.logEvent(kError, 42, 0), codes::kSuccess);
  EXPECT_TRUE(capture.contains("EventLog: queue header repaired")) << capture.text();
  // The five earlier records are given up with the damaged header; the ring holds just the event
  // logged after the repair.
  const std::vector<EventRecord> records = readRecords(log, /*restart=*/true);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].parameter1, 42u);

  EXPECT_TRUE(getFilter(log));
  EXPECT_TRUE(capture.contains("EventLog: filter block repaired")) << capture.text();
  EXPECT_EQ(block->facilityCount, kMaxFacilityFilters);
  EXPECT_EQ(std::u16string(block->valueName), u"EventFilter");
  ASSERT_EQ(setFilter(log, {{}, 15, {}}), codes::kSuccess);
  EXPECT_EQ(storedFilterValue().size(), 180u);
}

TEST_F(EventLogLibraryTest, TheSharedStateGoesWithTheLastProcessThatUnloads) {
  const platform::ObjectKind section = platform::ObjectKind::Section;
  // The named objects are files under these paths, so their coming and going can be checked on
  // disk.
  const std::filesystem::path paths[] = {
      platform::objectPath(platform::ObjectKind::Mutex, kLockName), platform::objectPath(section, kQueueSectionName),
      platform::objectPath(section, kFilterSectionName), platform::objectPath(section, kCapacitySectionName)};
  EventLogLibrary log = loadEventLog();
  log.logEvent(kError, 0, 0);
  for (const auto& path : paths) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  // This process was the only user, so closing removes the lock and all three sections.
  log.close();
  for (const auto& path : paths) EXPECT_FALSE(std::filesystem::exists(path)) << path;

  EventLogLibrary again = loadEventLog();
  EXPECT_TRUE(readCodes(again).empty());
}

// Setting up fails when a name the log needs is taken by a file that is not
// one of ours; the library stays loaded and reports that failure everywhere.
TEST_F(EventLogLibraryTest, WhenSettingUpFailsEveryExportReportsWhy) {
  const struct {
    platform::ObjectKind kind;
    const char16_t* name;
    uint32_t failure;
  } cases[] = {
      {platform::ObjectKind::Mutex, kLockName, codes::kLockCreateFailed},
      {platform::ObjectKind::Section, kFilterSectionName, codes::kSectionCreateFailed},
      {platform::ObjectKind::Section, kQueueSectionName, codes::kSectionCreateFailed},
  };
  for (const auto& c : cases) {
    const std::filesystem::path blocked = platform::objectPath(c.kind, c.name);
    SCOPED_TRACE(blocked.string());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the library meets it.
    std::ofstream(blocked) << "not ours";
    std::filesystem::permissions(blocked, std::filesystem::perms(0644));

    DebugOutputCapture capture;
    EventLogLibrary log = loadEventLog();
    char expected[16];
    std::snprintf(expected, sizeof expected, "0x%08X", c.failure);
    EXPECT_TRUE(capture.contains(std::string("EventLog: setting up the event log failed with ") + expected))
        << capture.text();

    EXPECT_EQ(log.logEvent(kError, 0, 0), c.failure);
    EventRecord record;
    uint32_t status = 0;
    // A read returns the number of records, so the reason has to come through the status argument.
    EXPECT_EQ(log.getEventLog(&record, 1, 0, 0, &status), 0);
    EXPECT_EQ(status, c.failure);
    EXPECT_EQ(setFilter(log, {{}, 15, {}}), c.failure);
    EXPECT_FALSE(getFilter(log));
    uint32_t criteria = 0, mode = 0;
    // These exports signal the failure by -1 and do not return its code.
    EXPECT_EQ(log.clearEventLog(), -1);
    EXPECT_EQ(log.setTracePointCriteria(3, 1), -1);
    EXPECT_EQ(log.getTracePointCriteria(&criteria, &mode), -1);
    EXPECT_EQ(log.resetTracePoint(), -1);
    EXPECT_EQ(log.getTracePointStatus(&status), -1);

    log.close();
    // Must go before the check below, which would otherwise find this file under a section's name,
    // and before the next case, which blocks another name.
    std::filesystem::remove(blocked);
    for (const char16_t* name : {kCapacitySectionName, kFilterSectionName, kQueueSectionName})
      EXPECT_FALSE(std::filesystem::exists(platform::objectPath(platform::ObjectKind::Section, name)))
          << "a failed start keeps nothing";
  }
}

// A reader that falls a whole ring behind gets the ring, and one that falls
// further is told what it missed. (With the slot of its last record as its
// only mark, it took the newer record in that slot for the one it had read
// and got nothing at all.)
TEST_F(EventLogLibraryTest, AReaderThatFallsBehindGetsTheRingAndTheCountOfWhatItMissed) {
  setQueueSize(10);
  EventLogLibrary log = loadEventLog();
  // 99 is a mark: a zero read back below must have been written by the call.
  EventLogShare share{99, 99};
  ASSERT_EQ(log.getEventLogShare(&share), codes::kSuccess);
  EXPECT_EQ(share.joined, 0u) << "this process made the log";
  for (uint32_t i = 0; i < 3; ++i) log.logEvent(kError, i, 0);
  ASSERT_EQ(readCodes(log, true).size(), 3u);

  // Ten new events replace the whole ring, but the three that go had already been read, so nothing
  // is lost.
  for (uint32_t i = 0; i < 10; ++i) log.logEvent(kError, 100 + i, 0);
  std::vector<EventRecord> records = readRecords(log);
  ASSERT_EQ(records.size(), 10u);
  EXPECT_EQ(records.front().parameter1, 100u);
  ASSERT_EQ(log.getEventLogShare(&share), codes::kSuccess);
  EXPECT_EQ(share.lostRecords, 0u);

  // 14 unread events meet 10 slots: 200 to 203 are overwritten before the reader comes, which
  // gives 204 as the first record and 4 as the loss.
  for (uint32_t i = 0; i < 14; ++i) log.logEvent(kError, 200 + i, 0);
  records = readRecords(log);
  ASSERT_EQ(records.size(), 10u);
  EXPECT_EQ(records.front().parameter1, 204u);
  ASSERT_EQ(log.getEventLogShare(&share), codes::kSuccess);
  EXPECT_EQ(share.lostRecords, 4u);

  (void)readRecords(log);
  // A read with nothing new misses nothing and sets the count back to 0; losses do not add up from
  // read to read.
  ASSERT_EQ(log.getEventLogShare(&share), codes::kSuccess);
  EXPECT_EQ(share.lostRecords, 0u) << "the count is the latest read's";
}

}  // namespace
}  // namespace kvx::evlog
