// KVXLogEvent beside the floor of any shared-memory log and beside the file
// a user would append to instead.
//
// Floor: what storing one record cannot do without: an uncontended take and
// release of the same kind of lock (a named, robust, cross-process mutex),
// one read of the wall clock and a 24-byte copy into shared memory.
// Peer: write(2) of a 24-byte record to a file opened with O_APPEND.
//
// Each is measured on one thread, and on four threads in two processes: two
// benchmark threads here, two more in a forked child doing the same until the
// benchmark ends. The program runs in a device instance of its own (a
// temporary KVX_HOME), so it never touches a real device's log.
#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_instance.h"
#include "kvx/evlog_library.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/named_mutex.h"
#include "kvx/platform/shared_section.h"

namespace {

using kvx::evlog::EventLogLibrary;
using kvx::evlog::EventRecord;
using kvx::platform::kInfinite;
using kvx::platform::NamedMutex;
using kvx::platform::SharedSection;

constexpr uint32_t kCode = 0xC1990003;  // an error: stored under the default filter

std::optional<EventLogLibrary> eventLog;
std::filesystem::path appendFile;

// One operation of each kind, as every thread of either process runs it.
using Operation = std::function<void(uint32_t sequence)>;

// The floor's lock and shared record slots, made once and inherited by the
// child.
struct Floor {
  NamedMutex lock;
  SharedSection slots;
  static constexpr uint32_t kSlots = 400;

  void store(uint32_t sequence) {
    if (!lock.wait(kInfinite).acquired()) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    EventRecord record{};
    record.code = kCode;
    record.parameter1 = sequence;
    record.parameter2 = static_cast<uint32_t>(now.tv_sec);
    std::memcpy(static_cast<EventRecord*>(slots.data()) + sequence % kSlots, &record, sizeof record);
    benchmark::ClobberMemory();
    (void)lock.release();  // owned since the wait above
  }
};
std::optional<Floor> floorState;

// One descriptor per process, as each would open it.
int openAppendFile() { return ::open(appendFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600); }

void appendRecord(int fd, uint32_t sequence) {
  EventRecord record{};
  record.code = kCode;
  record.parameter1 = sequence;
  if (::write(fd, &record, sizeof record) != sizeof record) std::abort();
}

// The second process of the contended runs: two threads doing `operation`
// until told to stop.
class Contender {
public:
  void start(const std::function<Operation()>& makeOperation) {
    auto flag = SharedSection::createUnnamed(sizeof(std::atomic<uint32_t>));
    stop_ = std::move(flag.object);
    pid_ = fork();
    if (pid_ != 0) return;
    Operation operation = makeOperation();
    auto* stop = static_cast<std::atomic<uint32_t>*>(stop_.data());
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&] {
        for (uint32_t i = 0; stop->load(std::memory_order_relaxed) == 0; ++i) operation(i);
      });
    for (std::thread& thread : threads) thread.join();
    _exit(0);
  }

  void stop() {
    static_cast<std::atomic<uint32_t>*>(stop_.data())->store(1);
    waitpid(pid_, nullptr, 0);
    stop_.close();
  }

private:
  pid_t pid_ = -1;
  SharedSection stop_;
};
Contender contender;

Operation logEventOperation() {
  return [](uint32_t i) { eventLog->logEvent(kCode, i, 0); };
}
Operation floorOperation() {
  return [](uint32_t i) { floorState->store(i); };
}
Operation appendOperation() {
  const int fd = openAppendFile();
  return [fd](uint32_t i) { appendRecord(fd, i); };
}

void run(benchmark::State& state, const Operation& operation) {
  uint32_t i = 0;
  for (auto _ : state) operation(i++);
  state.SetItemsProcessed(state.iterations());
}

void BM_LogEvent(benchmark::State& state) { run(state, logEventOperation()); }
void BM_Floor_LockClockCopy(benchmark::State& state) { run(state, floorOperation()); }
void BM_WriteAppend(benchmark::State& state) {
  const int fd = openAppendFile();
  run(state, [fd](uint32_t i) { appendRecord(fd, i); });
  ::close(fd);
}

BENCHMARK(BM_LogEvent);
BENCHMARK(BM_Floor_LockClockCopy);
BENCHMARK(BM_WriteAppend);

BENCHMARK(BM_LogEvent)
    ->Name("BM_LogEvent_FourThreadsTwoProcesses")
    ->Threads(2)
    ->UseRealTime()
    ->Setup([](const benchmark::State&) { contender.start(logEventOperation); })
    ->Teardown([](const benchmark::State&) { contender.stop(); });
BENCHMARK(BM_Floor_LockClockCopy)
    ->Name("BM_Floor_LockClockCopy_FourThreadsTwoProcesses")
    ->Threads(2)
    ->UseRealTime()
    ->Setup([](const benchmark::State&) { contender.start(floorOperation); })
    ->Teardown([](const benchmark::State&) { contender.stop(); });
BENCHMARK(BM_WriteAppend)
    ->Name("BM_WriteAppend_FourThreadsTwoProcesses")
    ->Threads(2)
    ->UseRealTime()
    ->Setup([](const benchmark::State&) { contender.start(appendOperation); })
    ->Teardown([](const benchmark::State&) { contender.stop(); });

// Why the record's time is converted at most once per second: the
// conversion alone against the cached form.
void BM_LocalTimeConversion(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kvx::platform::localTime());
}
void BM_LocalTimeToTheSecond(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kvx::platform::localTimeToTheSecond());
}
BENCHMARK(BM_LocalTimeConversion);
BENCHMARK(BM_LocalTimeToTheSecond);

}  // namespace

int main(int argc, char** argv) {
  appendFile = kvx::bench::useBenchInstance() / "append.log";

  std::string error;
  eventLog = EventLogLibrary::load(&error);
  auto lock = NamedMutex::createOrOpen(u"BenchFloorLock");
  auto slots = SharedSection::createOrOpen(u"BenchFloorSlots", Floor::kSlots * sizeof(EventRecord));
  if (!eventLog || lock.error || slots.error) {
    std::fprintf(stderr, "cannot set up: %s\n", error.c_str());
    return 1;
  }
  floorState.emplace(Floor{std::move(lock.object), std::move(slots.object)});

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  floorState.reset();
  eventLog.reset();
  return 0;
}
