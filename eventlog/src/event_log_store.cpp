#include "event_log_store.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "kvx/cregistry.h"
#include "kvx/log_exception.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/thread.h"
#include "kvx/registry_names.h"
#include "kvx/status_codes.h"
#include "kvx/platform/shared_field.h"
#include "trace_point.h"

namespace kvx::evlog {

using platform::loadField;
using platform::storeField;

namespace {

namespace codes = kvx::status::eventlog;
using platform::SharedSection;
using platform::WaitResult;
using platform::WaitStatus;

// The code the original platform gave a failed allocation: what a caught
// std::bad_alloc is reported as.
constexpr uint32_t kNoMemory = 0xC0000017;

void fillRecord(EventRecord& slot, uint32_t code, uint32_t parameter1, uint32_t parameter2) {
  const platform::LocalTime now = platform::localTimeToTheSecond();
  const EventRecord record{code,
                           parameter1,
                           parameter2,
                           static_cast<uint8_t>(now.year - 1900),
                           static_cast<uint8_t>(now.month * 16 + now.dayOfWeek),
                           static_cast<uint8_t>(now.day),
                           static_cast<uint8_t>(now.hour),
                           static_cast<uint8_t>(now.minute),
                           static_cast<uint8_t>(now.second),
                           0,
                           platform::currentThreadId()};
  std::memcpy(&slot, &record, sizeof record);
}

// The ring capacity a first start asks for: "QueueSize" when it can be read,
// else the default. A failure to read it is logged, not fatal.
uint16_t capacityFromRegistry() {
  try {
    CRegistry root;
    root.Open(platform::HKEY_LOCAL_MACHINE, registry_names::kRoot);
    CRegistry eventLog;
    eventLog.Open(root.key(), registry_names::kEventLog);
    uint32_t value = 0;
    eventLog.QueryValue(kQueueSizeValue, &value);
    const auto capacity = static_cast<uint16_t>(value);  // only the low 16 bits count
    if (capacity == 0) {
      platform::debugOutputf("EventLog: QueueSize %u leaves no room for a record; the ring holds %u\r\n", value,
                             kDefaultCapacity);
      return kDefaultCapacity;
    }
    return capacity;
  } catch (const StatusException& failure) {
    uint32_t ignored = 0;
    KVXLogException(failure, &ignored);
    return kDefaultCapacity;
  }
}

// Writes the block as it stands under its value name. Raises the registry
// class's failure when the key can't be created; a failed write is logged as
// event 0xC12E000B (re-entering the log on this thread) and not raised.
void saveFilter(FilterBlock& block) {
  FilterBlock image;
  std::memcpy(&image, &block, sizeof image);
  const std::u16string name = filterValueName(block);
  CRegistry key;
  key.Create(platform::HKEY_LOCAL_MACHINE, kEventLogKeyPath);
  key.SetValue(name.c_str(), platform::REG_BINARY, &image, sizeof image, /*quiet=*/true);
}

}  // namespace

// Holds the lock for one operation. A lock whose previous owner died is
// handed back at once: the operation it was in may have been left half done,
// the call that finds it does nothing, and the next caller gets the lock as
// usual (and the ring checks its header before using it).
class EventLogStore::Locked {
public:
  explicit Locked(platform::NamedMutex& lock) : lock_(lock), wait_(lock.wait(platform::kInfinite)) {
    if (wait_ == WaitResult::Abandoned) {
      platform::debugOutput("EventLog: the lock's previous owner ended while holding it\r\n");
      releaseOwned();
    }
  }
  ~Locked() {
    if (held()) releaseOwned();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  bool held() const { return wait_ == WaitResult::Signaled && !released_; }
  // What the int-returning exports report when the lock was not taken.
  int32_t waitResult() const { return static_cast<int32_t>(wait_.code()); }
  // Releases now: kDone, or 0 when the release failed.
  int32_t release() {
    released_ = true;
    return lock_.release() == 0 ? kDone : 0;
  }

private:
  // The lock is this thread's from the wait on, so releasing it cannot be
  // refused; a destructor has no one to tell anyway.
  void releaseOwned() { (void)lock_.release(); }

  platform::NamedMutex& lock_;
  WaitStatus wait_;
  bool released_ = false;
};

EventLogStore::Access EventLogStore::access() {
  for (;;) {
    switch (stage_.load(std::memory_order_acquire)) {
      case Stage::Ready: return Access::Granted;
      case Stage::Failed: return Access::Failed;
      case Stage::Unloaded: return Access::NotYet;
      case Stage::Loading:
        // Setting up logs its own failures through the exports.
        if (loadingThread_.load(std::memory_order_relaxed) == std::this_thread::get_id()) return Access::Granted;
        break;
      case Stage::Deferred: break;
    }
    finishDeferredSetUp();
  }
}

int32_t EventLogStore::refusedWait() { return static_cast<int32_t>(WaitResult::Failed); }

uint32_t EventLogStore::load() {
  std::lock_guard<std::mutex> settingUp(setUpMutex_);
  switch (stage_.load()) {
    case Stage::Unloaded: return setUpWithin(kLoadLockWaitMs, /*mayDefer=*/true);
    case Stage::Failed: return failure_;
    default: return codes::kSuccess;
  }
}

void EventLogStore::finishDeferredSetUp() {
  std::lock_guard<std::mutex> settingUp(setUpMutex_);
  if (stage_.load() == Stage::Deferred) setUpWithin(kFirstUseLockWaitMs, /*mayDefer=*/false);
}

uint32_t EventLogStore::setUpWithin(uint32_t lockWaitMs, bool mayDefer) {
  loadingThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  stage_.store(Stage::Loading, std::memory_order_release);
  try {
    if (setUp(lockWaitMs)) {
      stage_.store(Stage::Ready, std::memory_order_release);
      return codes::kSuccess;
    }
    closeAll();
    if (mayDefer) {
      platform::debugOutputf("EventLog: the lock stayed taken for %u ms; setting up waits for the first call\r\n",
                             lockWaitMs);
      stage_.store(Stage::Deferred, std::memory_order_release);
      return codes::kSuccess;
    }
    return fail(codes::kLockWaitFailed, static_cast<uint32_t>(WaitResult::Timeout), "the lock stayed taken");
  } catch (const StatusException& failure) {
    return fail(failure.code(), failure.parameter().value_or(0), nullptr);
  } catch (const std::bad_alloc&) {
    return fail(kNoMemory, 0, "out of memory");
  }
}

uint32_t EventLogStore::fail(uint32_t code, uint32_t error, const char* why) {
  failure_ = code;
  platform::debugOutputf("EventLog: setting up the event log failed with 0x%08X (error %u%s%s); every call of this "
                         "process reports it\r\n",
                         code, error, why ? ", " : "", why ? why : "");
  closeAll();
  stage_.store(Stage::Failed, std::memory_order_release);
  return failure_;
}

void EventLogStore::unload() noexcept {
  stage_.store(Stage::Unloaded, std::memory_order_release);
  closeAll();
  failure_ = 0;
}

void EventLogStore::closeAll() noexcept {
  ring_ = EventRing();
  filter_ = nullptr;
  reader_ = EventRing::Reader();
  lastLost_ = 0;
  joined_ = false;
  capacitySection_.close();
  queueSection_.close();
  filterSection_.close();
  lock_.close();
}

bool EventLogStore::setUp(uint32_t lockWaitMs) {
  auto [lock, lockExisted, lockError] = platform::NamedMutex::createOrOpen(kLockName);
  if (lockError) raiseFatal(codes::kLockCreateFailed, lockError);
  lock_ = std::move(lock);

  // Held until the shared state is complete: see the header.
  const WaitStatus wait = lock_.wait(lockWaitMs);
  if (wait == WaitResult::Timeout) return false;
  if (!wait.acquired()) raiseFatal(codes::kLockWaitFailed, wait.error);
  if (wait == WaitResult::Abandoned)
    platform::debugOutput("EventLog: the lock's previous owner ended while holding it\r\n");
  struct Release {
    platform::NamedMutex& lock;
    // Owned since the wait above, so the release cannot be refused.
    ~Release() { (void)lock.release(); }
  } release{lock_};

  const uint16_t capacity = openCapacitySection();
  const bool filterMissing = openFilterSection();
  openQueue(capacity);
  storeField(filter_->capacity, ring_.capacity());

  if (filterMissing) {
    const FilterRequest defaults{nullptr, 0, kDefaultSeverityMask, nullptr, 0};
    storeFilter(*filter_, defaults);
    // The log works without a saved filter; it only comes back as the
    // default on the next start.
    try {
      saveFilter(*filter_);
    } catch (const StatusException& failure) {
      uint32_t ignored = 0;
      KVXLogException(failure, &ignored);
    }
  }
  return true;
}

uint16_t EventLogStore::openCapacitySection() {
  auto [section, existed, error] = SharedSection::createOrOpen(kCapacitySectionName, kCapacitySectionSize);
  if (error) raiseFatal(codes::kSectionCreateFailed, error);
  if (section.size() < kCapacitySectionSize) raiseFatal(codes::kSectionMapFailed);
  capacitySection_ = std::move(section);
  auto& stored = *static_cast<uint32_t*>(capacitySection_.data());
  if (existed) return static_cast<uint16_t>(loadField(stored));
  const uint16_t capacity = capacityFromRegistry();
  storeField(stored, uint32_t{capacity});
  return capacity;
}

bool EventLogStore::openFilterSection() {
  auto [section, existed, error] = SharedSection::createOrOpen(kFilterSectionName, sizeof(FilterBlock));
  if (error) raiseFatal(codes::kSectionCreateFailed, error);
  if (section.size() < sizeof(FilterBlock)) raiseFatal(codes::kSectionMapFailed);
  filterSection_ = std::move(section);
  filter_ = static_cast<FilterBlock*>(filterSection_.data());
  if (existed) {
    repairFilterBlock(*filter_);
    return false;
  }
  initializeFilterBlock(*filter_);
  if (!readStoredFilter()) {
    resetFilterLists(*filter_);
    return true;
  }
  repairFilterBlock(*filter_);
  return false;
}

bool EventLogStore::readStoredFilter() {
  // A stored value shorter than the block replaces only its beginning.
  FilterBlock image;
  std::memcpy(&image, filter_, sizeof image);
  uint32_t type = 0;
  uint32_t size = sizeof image;
  try {
    CRegistry key;
    key.Create(platform::HKEY_LOCAL_MACHINE, kEventLogKeyPath);
    // A failed read is logged as event 0xC12E000C by the registry class.
    if (key.QueryValue(kEventFilterValue, &type, &image, &size, /*raise=*/false) != 0) return false;
  } catch (const StatusException& failure) {
    KVXLogEvent(kvx::status::registry::kQueryValueFailed, failure.parameter().value_or(0), 0);
    return false;
  }
  std::memcpy(filter_, &image, sizeof image);
  return true;
}

void EventLogStore::openQueue(uint16_t capacity) {
  if (capacity == 0) {
    platform::debugOutputf("EventLog: the size section holds no capacity; the ring holds %u\r\n", kDefaultCapacity);
    capacity = kDefaultCapacity;
  }
  auto opened = SharedSection::createOrOpen(kQueueSectionName, queueSectionSize(capacity));
  if (opened.error && capacity != kDefaultCapacity) {
    uint32_t ignored = 0;
    KVXLogException(StatusException(codes::kSectionCreateFailed, true, opened.error), &ignored);
    capacity = kDefaultCapacity;
    opened = SharedSection::createOrOpen(kQueueSectionName, queueSectionSize(capacity));
  }
  if (opened.error) raiseFatal(codes::kSectionCreateFailed, opened.error);

  // An existing ring keeps the capacity it was made with, whatever the size
  // section says: its size is what every process can rely on.
  const size_t room = std::min<size_t>(capacityOfQueueSection(opened.object.size()), UINT16_MAX);
  if (room == 0) raiseFatal(codes::kSectionMapFailed);
  if (opened.existed && room != capacity) {
    platform::debugOutputf("EventLog: the ring holds %zu records, not the %u of the size section\r\n", room,
                           capacity);
    capacity = static_cast<uint16_t>(room);
  }
  joined_ = opened.existed;
  queueSection_ = std::move(opened.object);
  ring_ = EventRing(queueSection_.data(), capacity);
  if (opened.existed)
    ring_.position();  // repairs a header that a process left half updated
  else
    ring_.initialize();

  // Later processes size their ring from the size section: it must agree.
  auto& stored = *static_cast<uint32_t*>(capacitySection_.data());
  if (static_cast<uint16_t>(loadField(stored)) != capacity) storeField(stored, uint32_t{capacity});
}

uint32_t EventLogStore::logEvent(uint32_t code, uint32_t parameter1, uint32_t parameter2) {
  switch (access()) {
    case Access::NotYet: return codes::kSuccess;
    case Access::Failed: return failure_;
    case Access::Granted: break;
  }
  if (!ring_) return codes::kSuccess;  // still setting up: nowhere to store yet
  Locked locked(lock_);
  if (!locked.held()) return codes::kLockWaitFailed;
  // The header is checked whether or not the event is stored, so a repair
  // is never put off until the ring is next written.
  ring_.position();
  if (traceStage(*filter_, code, filterPasses(*filter_, code))) fillRecord(ring_.append(), code, parameter1, parameter2);
  return codes::kSuccess;
}

uint16_t EventLogStore::getEventLog(void* records, uint16_t maxRecords, bool restart, uint32_t* status) {
  if (const uint32_t refused = refusal(); refused != codes::kSuccess) {
    *status = refused;
    return 0;
  }
  Locked locked(lock_);
  if (!locked.held()) {
    *status = codes::kLockWaitFailed;
    return 0;
  }
  if (restart) reader_ = EventRing::Reader();
  lastLost_ = 0;
  const uint16_t copied = ring_ ? ring_.read(reader_, records, maxRecords, &lastLost_) : 0;
  *status = codes::kSuccess;
  return copied;
}

int32_t EventLogStore::clear() {
  if (access() != Access::Granted) return refusedWait();
  Locked locked(lock_);
  if (!locked.held()) return locked.waitResult();
  if (ring_) ring_.clear();
  return locked.release();
}

uint32_t EventLogStore::refusal() {
  switch (access()) {
    case Access::NotYet: return codes::kLockWaitFailed;
    case Access::Failed: return failure_;
    case Access::Granted: break;
  }
  return codes::kSuccess;
}

uint32_t EventLogStore::setFilter(uint32_t selector, const FilterRequest& request) {
  if (const uint32_t refused = refusal(); refused != codes::kSuccess) return refused;
  if (selector != kEventLogFilter) return codes::kBadSelector;
  Locked locked(lock_);
  if (!locked.held() || !filter_) return codes::kLockWaitFailed;
  if (const uint32_t invalid = validateFilter(request); invalid != codes::kSuccess) return invalid;
  storeFilter(*filter_, request);
  repairFilterBlock(*filter_);
  try {
    saveFilter(*filter_);
  } catch (const StatusException& failure) {
    return failure.code();  // the filter is in force, but not saved
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return codes::kSuccess;
}

uint32_t EventLogStore::getFilter(uint32_t selector, const FilterOutput& output) {
  if (const uint32_t refused = refusal(); refused != codes::kSuccess) return refused;
  if (selector != kEventLogFilter) return codes::kBadSelector;
  Locked locked(lock_);
  if (!locked.held() || !filter_) return codes::kLockWaitFailed;
  repairFilterBlock(*filter_);
  return copyFilter(*filter_, output);
}

int32_t EventLogStore::setTraceCriteria(uint32_t criteria, uint32_t mode) {
  if (access() != Access::Granted) return refusedWait();
  Locked locked(lock_);
  if (!locked.held()) return locked.waitResult();
  if (filter_) setTracePointCriteria(*filter_, criteria, mode);
  return locked.release();
}

int32_t EventLogStore::getTraceCriteria(uint32_t* criteria, uint32_t* mode) {
  if (access() != Access::Granted) return refusedWait();
  Locked locked(lock_);
  if (!locked.held()) return locked.waitResult();
  if (filter_) {
    *criteria = loadField(filter_->traceCriteria);
    *mode = loadField(filter_->traceMode);
  }
  return locked.release();
}

int32_t EventLogStore::resetTrace() {
  if (access() != Access::Granted) return refusedWait();
  Locked locked(lock_);
  if (!locked.held()) return locked.waitResult();
  if (filter_) resetTracePoint(*filter_);
  return locked.release();
}

int32_t EventLogStore::getTraceStatus(uint32_t* status) {
  if (access() != Access::Granted) return refusedWait();
  Locked locked(lock_);
  if (!locked.held()) return locked.waitResult();
  if (filter_) *status = loadField(filter_->traceStatus);
  return locked.release();
}

uint32_t EventLogStore::getShare(EventLogShare* share) {
  if (const uint32_t refused = refusal(); refused != codes::kSuccess) return refused;
  Locked locked(lock_);
  if (!locked.held()) return codes::kLockWaitFailed;
  share->joined = joined_ ? 1 : 0;
  share->lostRecords = lastLost_;
  return codes::kSuccess;
}

EventLogStore& processEventLog() {
  static EventLogStore store;
  return store;
}

}  // namespace kvx::evlog
