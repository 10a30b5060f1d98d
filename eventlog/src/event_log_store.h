// The event log as one process holds it: the lock, the three shared sections
// and this process's read cursor. There is one per process
// (processEventLog()); the exports forward to it.
//
// Setting up runs under the lock, so a process that loads the library while
// another is still creating the shared state waits until that state is
// complete rather than seeing a ring or filter half made. Every operation
// checks the shared header it works on first (see EventRing) and is safe
// whatever another process left there.
//
// Setting up never waits for the lock without limit: a process stopped (or
// held in a debugger) while it owns the lock would otherwise hang every
// process that merely loads the library, whether or not it ever logs.
// Loading waits kLoadLockWaitMs, long enough for any owner that is running
// and for a dead owner to be noticed. When the lock stays taken, setting up
// is put off to the first call of an export, which waits kFirstUseLockWaitMs
// and, when the lock is still taken then, fails like any other setup (the
// lock's previous owner may take longer than the load wait when it writes
// the filter to a busy registry). So a program that loads the library only
// because a library it uses logs (the console through the SNMP library)
// never waits for a lock it does not need. A deferred setup changes nothing
// but when this process joins the shared state: until its first call it
// does not keep the state alive.
//
// Lifecycle: unloaded -> loading -> ready, or -> failed, which keeps the
// failure's code for every later call; loading -> deferred -> loading on the
// first call; unload() returns to unloaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "event_filter.h"
#include "event_ring.h"
#include "kvx/platform/named_mutex.h"
#include "kvx/platform/shared_section.h"
#include "shared_layout.h"

namespace kvx::evlog {

class EventLogStore {
public:
  EventLogStore() = default;
  ~EventLogStore() { unload(); }
  EventLogStore(const EventLogStore&) = delete;
  EventLogStore& operator=(const EventLogStore&) = delete;

  // How long setting up waits for the lock at load, and at the first call
  // after a load that found the lock taken (see above).
  static constexpr uint32_t kLoadLockWaitMs = 200;
  static constexpr uint32_t kFirstUseLockWaitMs = 5000;

  // Opens (the first process: creates) the lock and the sections, or puts
  // that off when the lock stays taken. Returns kSuccess (also when put
  // off) or the failure's code, which also goes to the debug output.
  uint32_t load();
  // Lets go of the lock and the sections; the last process to do so removes
  // them.
  void unload() noexcept;

  // The operations behind the exports, with the same results.
  uint32_t logEvent(uint32_t code, uint32_t parameter1, uint32_t parameter2);
  uint16_t getEventLog(void* records, uint16_t maxRecords, bool restart, uint32_t* status);
  int32_t clear();
  uint32_t setFilter(uint32_t selector, const FilterRequest& request);
  uint32_t getFilter(uint32_t selector, const FilterOutput& output);
  int32_t setTraceCriteria(uint32_t criteria, uint32_t mode);
  int32_t getTraceCriteria(uint32_t* criteria, uint32_t* mode);
  int32_t resetTrace();
  int32_t getTraceStatus(uint32_t* status);
  uint32_t getShare(EventLogShare* share);

private:
  enum class Stage { Unloaded, Loading, Deferred, Ready, Failed };
  // Whether a call may touch the shared state, and what it reports if not.
  enum class Access { Granted, NotYet, Failed };
  class Locked;

  // Finishes a deferred setup first (or waits for one in progress on
  // another thread).
  Access access();
  // What a status export reports when this process cannot use the log: the
  // setup failure, 0xC103000C before setup, or success when it can.
  uint32_t refusal();
  // The result of the int-returning exports when access is refused.
  static int32_t refusedWait();

  // Sets up, waiting up to lockWaitMs for the lock; with mayDefer, a lock
  // that stays taken leaves the stage deferred instead of failed. The
  // caller holds setUpMutex_.
  uint32_t setUpWithin(uint32_t lockWaitMs, bool mayDefer);
  // Runs the setup that loading put off, unless another thread has.
  void finishDeferredSetUp();
  // Keeps the failure for every later call; `why` (optional) adds words.
  uint32_t fail(uint32_t code, uint32_t error, const char* why);
  // The steps of setting up; each raises what it can't handle itself.
  // False, with nothing set up, when the lock stayed taken.
  bool setUp(uint32_t lockWaitMs);
  // The capacity the first process chose (this one, when it is the first).
  uint16_t openCapacitySection();
  // True when no stored filter could be read and the default must be set.
  bool openFilterSection();
  bool readStoredFilter();
  void openQueue(uint16_t capacity);
  void closeAll() noexcept;

  std::atomic<Stage> stage_{Stage::Unloaded};
  std::atomic<std::thread::id> loadingThread_;
  // Held while setting up, so that a thread that calls during a deferred
  // setup on another thread waits for it instead of finding nothing.
  std::mutex setUpMutex_;
  uint32_t failure_ = 0;

  platform::NamedMutex lock_;
  platform::SharedSection capacitySection_;
  platform::SharedSection filterSection_;
  platform::SharedSection queueSection_;
  FilterBlock* filter_ = nullptr;
  EventRing ring_;
  // Where this process's reading stands, and what its last read missed.
  EventRing::Reader reader_;
  uint32_t lastLost_ = 0;
  // Whether another process had the log when this one set up its share.
  bool joined_ = false;
};

// The process's store.
EventLogStore& processEventLog();

}  // namespace kvx::evlog
