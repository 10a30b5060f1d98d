// Scan to delivery on a LABEL connection of the device API, beside reading
// the label straight from the reader engine, and the two wedge gets that
// each LABEL receive makes, so their share can be stated. All in one run on
// the device of a throw-away instance: the agent with the wedge sub-agent
// started by kvx device, the engine registered by kvx-regsvr, a preamble
// and a postamble set on the device.
//
// Each iteration pulls the trigger (DeviceChannel::post: the label into the
// device's inbox, as `kvx scan` does, without waiting for the engine's
// answer) and takes the wall-clock time until the label is in the
// application's hands:
//   - LabelWindow: window mode, as the controls use it; the handler of each
//     label arms the next receive, so a Read waits when the label comes.
//     The figure ends in the window procedure.
//   - LabelSync: KVXReceiveInputEx without a window, armed after the
//     trigger; the figure ends when the call returns.
//   - EngineRead: what an application does without the device API:
//     IReaderEngine::Read on the same device, no preamble or postamble.
//   - WedgeGets: KVXWedgeGetPreamble and KVXWedgeGetPostamble of the device,
//     what every LABEL receive adds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench_instance.h"
#include "kvx/barcode/reader_engine.h"
#include "kvx/com/com_ptr.h"
#include "kvx/com/runtime.h"
#include "kvx/devapi.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/message_queue.h"
#include "kvx/platform/window.h"
#include "kvx/reader/device_channel.h"
#include "kvx/reader/symbologies.h"
#include "private_snmpd.h"

namespace {

namespace dst = kvx::status::devapi;
namespace p = kvx::platform;
namespace r = kvx::reader;
using Clock = std::chrono::steady_clock;

const std::string kLabel = "4006381333931";
constexpr char16_t kDevice[] = u"SCANNER1";
constexpr uint32_t kWaitMs = 10000;

int kvx(const std::string& program, const std::string& arguments) {
  return std::system(("'" + program + "' " + arguments + " >/dev/null 2>&1").c_str());
}

// The device of the instance, running for the whole program.
class Device {
public:
  Device() {
    kvx::bench::useBenchInstance();
    const std::string port = std::to_string(kvx::test::freeUdpPort());
    if (kvx(KVX_PROGRAM, std::string("reg import '") + KVX_DEFAULT_DEVICE_REG + "'") != 0 ||
        kvx(KVX_PROGRAM, "reg set 'HKLM\\Software\\Velmora\\SNMP' AgentPort REG_DWORD " + port) != 0 ||
        kvx(KVX_REGSVR, std::string("'") + READER_ENGINE_PATH + "'") != 0 || kvx(KVX_PROGRAM, "device start") != 0)
      return;
    // The wedge sub-agent registers a moment after the agent starts.
    for (int i = 0; i < 200; ++i) {
      if (KVXWedgeSetPreamble(kDevice, u"PKG:") == dst::kSuccess &&
          KVXWedgeSetPostamble(kDevice, u"\\r") == dst::kSuccess) {
        running_ = kvx::com::SUCCEEDED(kvx::com::CoInitializeEx(nullptr, kvx::com::COINIT_MULTITHREADED));
        return;
      }
      p::sleepMilliseconds(100);
    }
  }
  ~Device() { (void)kvx(KVX_PROGRAM, "device stop"); }

  bool running() const { return running_; }

private:
  bool running_ = false;
};

Device& device() {
  static Device instance;
  return instance;
}

// The trigger: the label into the device's inbox.
class Trigger {
public:
  Trigger() {
    r::DeviceChannel::ConnectError error{};
    channel_ = r::DeviceChannel::connect(kDevice, &error);
    ok_ = error == r::DeviceChannel::ConnectError::None;
  }
  bool pull() {
    const r::channel::LabelFields label{r::symbology::kEan13, r::data_type::kText, r::channel::Source::Text, kLabel};
    return ok_ && channel_.post(label, kWaitMs).delivery == r::Delivery::Answered;
  }

private:
  r::DeviceChannel channel_;
  bool ok_ = false;
};

// One LABEL connection for a benchmark; closed at its end.
struct LabelConnection {
  LabelConnection() { opened = KVXOpenConnectionEx(kvx::devapi::kOriginLabel, kDevice, 0, nullptr, &id) == dst::kSuccess; }
  ~LabelConnection() { KVXCloseAllConnections(); }
  uint32_t id = 0;
  bool opened = false;
};

bool isExpected(const kvx::devapi::InputRecord& record) {
  return std::u16string_view(record.data, record.dataLength) == u"PKG:4006381333931\r";
}

// ---- Window mode ---------------------------------------------------------------

struct WindowSession {
  uint32_t id = 0;
  bool arrived = false;
  bool failed = false;
  Clock::time_point at;
};

p::LRESULT labelWindowProc(p::HWND window, uint32_t message, p::WPARAM wParam, p::LPARAM lParam) {
  if (message == p::WM_NCCREATE) {
    auto* create = reinterpret_cast<const p::CREATESTRUCT*>(lParam);
    p::setWindowLongPtr(window, p::GWLP_USERDATA, reinterpret_cast<intptr_t>(create->lpCreateParams));
  }
  if (message != kvx::devapi::kInputMessage) return p::defWindowProc(window, message, wParam, lParam);
  auto* session = reinterpret_cast<WindowSession*>(p::getWindowLongPtr(window, p::GWLP_USERDATA));
  session->at = Clock::now();
  session->arrived = true;
  session->failed = wParam != dst::kSuccess || !isExpected(*reinterpret_cast<const kvx::devapi::InputRecord*>(lParam));
  // The next label finds a Read waiting, as in an application.
  if (KVXReceiveInputEx(window, session->id, -1, nullptr) != dst::kSuccess) session->failed = true;
  // A sent message is handled inside getMessage, which goes on waiting:
  // something posted makes it return to the benchmark's loop.
  [[maybe_unused]] bool posted = p::postMessage(window, p::WM_APP, 0, 0);
  return 0;
}

void BM_LabelWindow_ScanToDelivery(benchmark::State& state) {
  if (!device().running()) return state.SkipWithError("the device did not start");
  LabelConnection connection;
  if (!connection.opened) return state.SkipWithError("the LABEL connection did not open");
  static const bool registered = p::registerClass(p::WNDCLASS{0, &labelWindowProc, u"kvx.bench.label"}) != 0;
  (void)registered;
  WindowSession session;
  session.id = connection.id;
  p::HWND window = p::createWindowEx(0, u"kvx.bench.label", u"", 0, nullptr, &session);
  if (KVXReceiveInputEx(window, connection.id, -1, nullptr) != dst::kSuccess)
    return state.SkipWithError("the receive was not armed");
  Trigger trigger;
  for (auto _ : state) {
    session.arrived = false;
    const Clock::time_point triggered = Clock::now();
    if (!trigger.pull()) {
      state.SkipWithError("the label was not taken");
      break;
    }
    p::MSG msg;
    while (!session.arrived && p::getMessage(&msg, nullptr, 0, 0) > 0) p::dispatchMessage(&msg);
    if (session.failed) {
      state.SkipWithError("the label came wrong");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(session.at - triggered).count());
  }
  KVXCloseAllConnections();
  p::destroyWindow(window);
}
BENCHMARK(BM_LabelWindow_ScanToDelivery)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- Synchronous -------------------------------------------------------------------

void BM_LabelSync_ScanToDelivery(benchmark::State& state) {
  if (!device().running()) return state.SkipWithError("the device did not start");
  LabelConnection connection;
  if (!connection.opened) return state.SkipWithError("the LABEL connection did not open");
  Trigger trigger;
  kvx::devapi::InputRecord record{};
  for (auto _ : state) {
    const Clock::time_point triggered = Clock::now();
    if (!trigger.pull() || KVXReceiveInputEx(nullptr, connection.id, kWaitMs, &record) != dst::kSuccess ||
        !isExpected(record)) {
      state.SkipWithError("the label did not arrive");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - triggered).count());
  }
}
BENCHMARK(BM_LabelSync_ScanToDelivery)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

// ---- Without the device API --------------------------------------------------------

void BM_EngineRead_ScanToDelivery(benchmark::State& state) {
  if (!device().running()) return state.SkipWithError("the device did not start");
  using namespace kvx::com;
  CLSID clsid{};
  ComPtr<kvx::barcode::IReaderEngine> engine;
  if (CLSIDFromProgID(kvx::barcode::kReaderEngineProgId, &clsid) != S_OK ||
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kvx::barcode::IReaderEngine::iid, engine.putVoid()) !=
          S_OK ||
      engine->Open(kDevice, kvx::barcode::kModeReadAhead) != S_OK)
    return state.SkipWithError("the engine did not open the device");
  Trigger trigger;
  BYTE buffer[2048];
  for (auto _ : state) {
    const Clock::time_point triggered = Clock::now();
    LONG count = 0;
    kvx::barcode::ReadInfo info{};
    info.size = sizeof info;
    if (!trigger.pull() ||
        engine->Read(buffer, sizeof buffer, &count, &info, static_cast<LONG>(kWaitMs)) != S_OK ||
        std::string_view(reinterpret_cast<const char*>(buffer), static_cast<size_t>(count)) != kLabel) {
      state.SkipWithError("the label did not arrive");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - triggered).count());
  }
}
BENCHMARK(BM_EngineRead_ScanToDelivery)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- What each LABEL receive adds --------------------------------------------------

void BM_WedgeGets_PreambleAndPostamble(benchmark::State& state) {
  if (!device().running()) return state.SkipWithError("the device did not start");
  char16_t text[kvx::devapi::kWedgeTextCharacters];
  for (auto _ : state) {
    if (KVXWedgeGetPreamble(kDevice, text) != dst::kSuccess || KVXWedgeGetPostamble(kDevice, text) != dst::kSuccess) {
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WedgeGets_PreambleAndPostamble)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
