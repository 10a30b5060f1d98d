// Fuzzes the event log against another process that scribbles on its shared
// sections: any bytes over the queue header and the filter block, between
// any calls of the exports, must never lead a call outside the sections, and
// after every call that uses the ring its header must fit the ring again.
//
// The library is loaded once into a device instance of the fuzzer's own
// (a temporary KVX_HOME) with a small ring, so that wrapping is common; the
// fuzzer holds its own views of the two sections, as a stranger would.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kvx/evlog_library.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/shared_section.h"
#include "shared_layout.h"

namespace {

using namespace kvx::evlog;
using kvx::platform::SharedSection;

constexpr uint32_t kCapacity = 16;

std::filesystem::path home;
std::optional<EventLogLibrary> eventLog;
SharedSection queueView;
SharedSection filterView;

// At exit: the library lets go of the shared state, then the instance goes.
void removeInstance() {
  queueView.close();
  filterView.close();
  eventLog.reset();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

QueueHeader& header() { return *static_cast<QueueHeader*>(queueView.data()); }

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "evlog_header_fuzz: %s\n", what);
  std::abort();
}

// What every process may rely on once a call has used the ring.
void checkHeaderFits() {
  const QueueHeader h = header();
  const int32_t n = kCapacity;
  if (h.lastIndex != n - 1 || h.capacity != kCapacity || h.count > kCapacity) fail("header sizes left wrong");
  if (h.count == 0) {
    if (h.oldest != -1 || h.newest != n - 1) fail("empty ring with wrong indexes");
    return;
  }
  if (h.oldest < 0 || h.oldest >= n || h.newest < 0 || h.newest >= n) fail("index left outside the ring");
  if ((h.newest - h.oldest + n) % n + 1 != h.count) fail("count disagrees with the indexes");
}

void scribble(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) {
    const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 16));
    if (!bytes.empty()) std::memcpy(queueView.data(), bytes.data(), bytes.size());
  }
  if (input.ConsumeBool()) {
    const size_t offset = input.ConsumeIntegralInRange<size_t>(0, sizeof(FilterBlock) - 1);
    const std::vector<uint8_t> bytes =
        input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, sizeof(FilterBlock) - offset));
    if (!bytes.empty()) std::memcpy(static_cast<uint8_t*>(filterView.data()) + offset, bytes.data(), bytes.size());
  }
}

void readRecords(FuzzedDataProvider& input) {
  EventRecord records[kCapacity + 1];
  uint32_t status = 0;
  const uint32_t max = input.ConsumeIntegralInRange<uint32_t>(0, kCapacity + 1);
  const uint16_t copied = eventLog->getEventLog(records, max, input.ConsumeBool() ? 1 : 0, 0, &status);
  if (copied > max || copied > kCapacity) fail("more records than asked for or held");
  checkHeaderFits();
}

void setFilter(FuzzedDataProvider& input) {
  // Counts beyond the entries given are refused before any entry is read.
  std::vector<FacilityFilter> facilities(kMaxFacilityFilters + 2);
  for (FacilityFilter& f : facilities) f = {input.ConsumeIntegral<uint16_t>(), input.ConsumeIntegral<uint16_t>()};
  std::vector<uint32_t> codes(kMaxEventCodes + 2);
  for (uint32_t& code : codes) code = input.ConsumeIntegral<uint32_t>();
  const uint32_t facilityCount = input.ConsumeIntegralInRange<uint32_t>(0, kMaxFacilityFilters + 2);
  const uint32_t codeCount = input.ConsumeIntegralInRange<uint32_t>(0, kMaxEventCodes + 2);
  eventLog->setEventFilter(input.ConsumeIntegralInRange<uint32_t>(0, 2), facilities.data(), facilityCount,
                           input.ConsumeIntegral<uint16_t>(), codes.data(), codeCount);
}

void getFilter(FuzzedDataProvider& input) {
  FacilityFilter facilities[kMaxFacilityFilters];
  uint32_t codes[kMaxEventCodes];
  uint16_t facilityCount = 0, defaultMask = 0, codeCount = 0;
  const uint32_t facilityCapacity = input.ConsumeIntegralInRange<uint32_t>(0, kMaxFacilityFilters);
  const uint32_t codeCapacity = input.ConsumeIntegralInRange<uint32_t>(0, kMaxEventCodes);
  if (eventLog->getEventFilter(kEventLogFilter, facilities, facilityCapacity, &facilityCount, &defaultMask, codes,
                               codeCapacity, &codeCount) == kvx::status::eventlog::kSuccess &&
      (facilityCount > facilityCapacity || codeCount > codeCapacity))
    fail("filter copied beyond the capacities given");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string directory = (std::filesystem::temp_directory_path() / "kvx-fuzz-XXXXXX").string();
  if (!mkdtemp(directory.data())) fail("cannot make the device instance");
  home = directory;
  setenv("KVX_HOME", directory.c_str(), 1);
  std::atexit(removeInstance);
  kvx::platform::HKEY key = nullptr;
  const uint32_t capacity = kCapacity;
  if (kvx::platform::regCreateKey(kvx::platform::HKEY_LOCAL_MACHINE, u"Software\\Velmora\\EventLog", &key) ||
      kvx::platform::regSetValue(key, u"QueueSize", kvx::platform::REG_DWORD, &capacity, sizeof capacity))
    fail("cannot set QueueSize");
  kvx::platform::regCloseKey(key);

  std::string error;
  eventLog = EventLogLibrary::load(&error);
  if (!eventLog) fail(error.c_str());
  queueView = std::move(SharedSection::openExisting(kQueueSectionName).object);
  filterView = std::move(SharedSection::openExisting(kFilterSectionName).object);
  if (!queueView || !filterView) fail("cannot open the sections");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  scribble(input);
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 8)) {
      case 0: scribble(input); break;
      case 1:
        eventLog->logEvent(input.ConsumeIntegral<uint32_t>(), input.ConsumeIntegral<uint32_t>(), 0);
        checkHeaderFits();
        break;
      case 2: readRecords(input); break;
      case 3:
        eventLog->clearEventLog();
        checkHeaderFits();
        break;
      case 4: setFilter(input); break;
      case 5: getFilter(input); break;
      case 6:
        eventLog->setTracePointCriteria(input.ConsumeIntegral<uint32_t>(), input.ConsumeIntegralInRange<uint32_t>(0, 4));
        break;
      case 7: eventLog->resetTracePoint(); break;
      case 8: {
        uint32_t criteria, mode, status;
        eventLog->getTracePointCriteria(&criteria, &mode);
        eventLog->getTracePointStatus(&status);
        break;
      }
    }
  }
  return 0;
}
