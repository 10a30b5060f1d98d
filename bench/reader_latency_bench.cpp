// Trigger to Read: how long a label takes from the process that "pulls the
// trigger" to the return of IReaderEngine::Read in the application's
// process, beside a POSIX message queue handing the same bytes from one
// process to another.
//
// Each benchmark forks the application side: for the engine, a process
// that creates "Velmora.BarCodeReader" by ProgID, opens the device with
// read-ahead and loops in Read; for the queue, a process that loops in
// mq_receive. When a label arrives it takes CLOCK_MONOTONIC and sends the
// time back through a pipe; the trigger side takes the clock before it
// sends. The figure is the difference (one way, manual time), so the way
// back is not counted for either side.
//
// Triggers:
//   - Post: DeviceChannel::post, the label into the device's inbox without
//     waiting for the engine's answer (what a trigger pull is);
//   - Send: DeviceChannel::send, which also waits for the engine's answer,
//     as `kvx scan` does (the answer is not part of the figure, but its work
//     shares the processors with the Read).
// The run uses a throw-away device instance.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <mqueue.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bench_instance.h"
#include "kvx/barcode/reader_engine.h"
#include "kvx/com/com_ptr.h"
#include "kvx/com/runtime.h"
#include "kvx/platform/dynamic_library.h"
#include "kvx/platform/instance.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "kvx/reader/device_channel.h"
#include "kvx/reader/reader_devices.h"
#include "kvx/reader/symbologies.h"

namespace {

namespace r = kvx::reader;
const std::string kLabel = "4006381333931";
constexpr char kStop[] = "\x7F";

int64_t nowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

class Pipe {
public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) abort();
  }
  ~Pipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void put(int64_t value) const {
    if (::write(fds_[1], &value, sizeof value) != sizeof value) abort();
  }
  bool get(int64_t* value) const { return ::read(fds_[0], value, sizeof *value) == sizeof *value; }

private:
  int fds_[2];
};

// The benchmark's device instance with one reader device and the engine
// registered in it.
struct ReaderInstance {
  ReaderInstance() {
    kvx::bench::useBenchInstance();
    kvx::platform::HKEY key = nullptr;
    if (kvx::platform::regCreateKey(kvx::platform::HKEY_LOCAL_MACHINE, r::deviceKeyPath(u"SCANNER1").c_str(), &key))
      return;
    kvx::platform::regCloseKey(key);
    kvx::platform::CodePage::oem();
    kvx::platform::CodePage::ansi();
    // Registered from a child, as kvx-regsvr would: the benchmark itself
    // loads the engine only in the application processes it forks.
    const pid_t child = fork();
    if (child == 0) {
      kvx::com::CoInitializeEx(nullptr, kvx::com::COINIT_MULTITHREADED);
      std::string error;
      auto library = kvx::platform::DynamicLibrary::load(READER_ENGINE_PATH, &error);
      auto* registerServer = library ? library.function<kvx::com::DllRegisterServerFunction>("DllRegisterServer") : nullptr;
      _exit(registerServer && registerServer() == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    registered = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  bool registered = false;
};

ReaderInstance& instance() {
  static ReaderInstance bench;
  return bench;
}

void finishChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) kill(pid, SIGKILL);
}

// ---- The application side ----------------------------------------------------

// Opens the device and reads until the stop label; reports each arrival.
int engineApplication(const Pipe& ready, const Pipe& arrivals) {
  using namespace kvx::com;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  CLSID clsid{};
  if (CLSIDFromProgID(kvx::barcode::kReaderEngineProgId, &clsid) != S_OK) return 2;
  ComPtr<kvx::barcode::IReaderEngine> engine;
  if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kvx::barcode::IReaderEngine::iid, engine.putVoid()) !=
      S_OK)
    return 3;
  if (engine->Open(u"SCANNER1", kvx::barcode::kModeReadAhead) != S_OK) return 4;
  ready.put(0);
  char buffer[512];
  for (;;) {
    LONG count = 0;
    kvx::barcode::ReadInfo info{};
    info.size = sizeof info;
    if (engine->Read(reinterpret_cast<BYTE*>(buffer), sizeof buffer, &count, &info, -1) != S_OK) return 5;
    const int64_t arrived = nowNs();
    if (count == 1 && buffer[0] == kStop[0]) return 0;
    arrivals.put(arrived);
  }
}

int queueApplication(const std::string& name, const Pipe& ready, const Pipe& arrivals) {
  mq_attr attributes{};
  attributes.mq_maxmsg = 10;
  attributes.mq_msgsize = 512;
  const mqd_t queue = mq_open(name.c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0600, &attributes);
  if (queue == -1) return 1;
  ready.put(0);
  char buffer[512];
  for (;;) {
    const ssize_t count = mq_receive(queue, buffer, sizeof buffer, nullptr);
    if (count < 0) return 2;
    const int64_t arrived = nowNs();
    if (count == 1 && buffer[0] == kStop[0]) break;
    arrivals.put(arrived);
  }
  mq_close(queue);
  return 0;
}

// ---- The trigger side ------------------------------------------------------------

enum class Trigger { Post, Send };

template <Trigger kind>
void BM_EngineTriggerToRead(benchmark::State& state) {
  if (!instance().registered) {
    state.SkipWithError("the engine could not be registered");
    return;
  }
  Pipe ready, arrivals;
  const pid_t application = fork();
  if (application == 0) _exit(engineApplication(ready, arrivals));
  int64_t value = 0;
  if (!ready.get(&value)) {
    state.SkipWithError("the application did not open the device");
    finishChild(application);
    return;
  }
  r::DeviceChannel::ConnectError error{};
  r::DeviceChannel channel = r::DeviceChannel::connect(u"SCANNER1", &error);
  const r::channel::LabelFields label{r::symbology::kEan13, r::data_type::kText, r::channel::Source::Text, kLabel};
  for (auto _ : state) {
    const int64_t triggered = nowNs();
    const r::SendResult result = kind == Trigger::Post ? channel.post(label, 10000) : channel.send(label, 10000);
    int64_t arrived = 0;
    if (result.delivery != r::Delivery::Answered || !arrivals.get(&arrived)) {
      state.SkipWithError("the label did not arrive");
      break;
    }
    state.SetIterationTime(static_cast<double>(arrived - triggered) / 1e9);
  }
  channel.post({0, 0, r::channel::Source::Text, kStop}, 10000);
  finishChild(application);
}

void BM_QueueTriggerToReceive(benchmark::State& state) {
  const std::string name = "/kvx-bench-reader-" + std::to_string(getpid());
  Pipe ready, arrivals;
  const pid_t application = fork();
  if (application == 0) _exit(queueApplication(name, ready, arrivals));
  int64_t value = 0;
  if (!ready.get(&value)) {
    state.SkipWithError("the receiver did not start");
    finishChild(application);
    return;
  }
  const mqd_t queue = mq_open(name.c_str(), O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    const int64_t triggered = nowNs();
    int64_t arrived = 0;
    if (mq_send(queue, kLabel.data(), kLabel.size(), 0) != 0 || !arrivals.get(&arrived)) {
      state.SkipWithError("the message did not arrive");
      break;
    }
    state.SetIterationTime(static_cast<double>(arrived - triggered) / 1e9);
  }
  mq_send(queue, kStop, 1, 0);
  mq_close(queue);
  finishChild(application);
  mq_unlink(name.c_str());
}

BENCHMARK_TEMPLATE(BM_EngineTriggerToRead, Trigger::Post)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_EngineTriggerToRead, Trigger::Send)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueTriggerToReceive)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
