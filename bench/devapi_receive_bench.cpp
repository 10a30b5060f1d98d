// Messages received over TCP with a CR at the end of each, through the
// device API in window mode, beside what a programmer would write instead:
// a blocking recv() into a buffer and a split at each CR.
//
// Both read the same stream from a peer thread that writes 32-byte
// messages as fast as the socket takes them. The device API path is the
// whole road an application sees: its receive thread reads and cuts the
// stream, sends the input message to a window whose thread loops over
// getMessage, and the window procedure arms the next receive. Figures are
// messages per second (items_per_second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "bench_instance.h"
#include "kvx/devapi.h"
#include "kvx/platform/message_queue.h"
#include "kvx/platform/stream_socket.h"
#include "kvx/platform/udp_socket.h"
#include "kvx/platform/window.h"

namespace {

namespace p = kvx::platform;
namespace dst = kvx::status::devapi;

constexpr int kMessagesPerIteration = 1000;

// 32 bytes each, the last one a CR.
std::string messageStream() {
  std::string stream;
  for (int i = 0; i < 2048; ++i) {
    char message[33];
    std::snprintf(message, sizeof message, "reading %08d kg 0123456789a\r", i);
    stream.append(message, 32);
  }
  return stream;
}

// Writes the stream over and over until stopped or the reader leaves.
class Talker {
public:
  explicit Talker(p::StreamSocket socket) : socket_(std::move(socket)) {
    thread_ = std::thread([this] {
      const std::string stream = messageStream();
      while (!stop_ && socket_.sendAll(stream.data(), stream.size()) == 0) {
      }
    });
  }
  ~Talker() {
    stop_ = true;
    socket_.shutdownBoth();
    thread_.join();
  }

private:
  p::StreamSocket socket_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Counter {
  uint32_t id = 0;
  int received = 0;
  int wanted = 0;
  bool failed = false;
};

p::LRESULT countingProc(p::HWND window, uint32_t message, p::WPARAM wParam, p::LPARAM lParam) {
  if (message == p::WM_NCCREATE) {
    auto* create = reinterpret_cast<const p::CREATESTRUCT*>(lParam);
    p::setWindowLongPtr(window, p::GWLP_USERDATA, reinterpret_cast<intptr_t>(create->lpCreateParams));
  }
  if (message != kvx::devapi::kInputMessage) return p::defWindowProc(window, message, wParam, lParam);
  auto* counter = reinterpret_cast<Counter*>(p::getWindowLongPtr(window, p::GWLP_USERDATA));
  if (wParam != dst::kSuccess || reinterpret_cast<const kvx::devapi::InputRecord*>(lParam)->dataLength != 31) {
    counter->failed = true;
    p::postQuitMessage(1);
    return 0;
  }
  if (++counter->received == counter->wanted) p::postQuitMessage(0);
  // The next receive is armed from inside, as applications do; it waits
  // for the loop to take it up once a batch is counted.
  if (KVXReceiveInputEx(window, counter->id, 5000, nullptr) != dst::kSuccess) counter->failed = true;
  return 0;
}

void BM_DevapiWindowMode_TcpCr(benchmark::State& state) {
  kvx::bench::useBenchInstance();
  p::TcpLoopbackListener listener;
  if (p::TcpLoopbackListener::listen(0, &listener) != 0) return state.SkipWithError("no listener");
  Counter counter;
  if (KVXOpenConnectionEx(kvx::devapi::kOriginTcpip, u"127.0.0.1", listener.port(), nullptr, &counter.id) !=
      dst::kSuccess)
    return state.SkipWithError("no connection");
  p::StreamSocket peer;
  if (listener.accept(5000, &peer) != 0) return state.SkipWithError("no peer");
  if (KVXSetEOMEx(1, u'\r', 0, counter.id) != dst::kSuccess) return state.SkipWithError("no EOM");
  Talker talker(std::move(peer));

  static const bool registered = p::registerClass(p::WNDCLASS{0, &countingProc, u"kvx.bench.devapi"}) != 0;
  (void)registered;
  p::HWND window = p::createWindowEx(0, u"kvx.bench.devapi", u"", 0, nullptr, &counter);
  if (KVXReceiveInputEx(window, counter.id, 5000, nullptr) != dst::kSuccess) state.SkipWithError("not armed");
  for (auto _ : state) {
    counter.wanted = counter.received + kMessagesPerIteration;
    p::MSG msg;
    while (p::getMessage(&msg, nullptr, 0, 0) > 0) p::dispatchMessage(&msg);
    if (counter.failed) {
      state.SkipWithError("a receive failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessagesPerIteration);
  KVXCloseAllConnections();
  p::destroyWindow(window);
}
BENCHMARK(BM_DevapiWindowMode_TcpCr)->UseRealTime();

void BM_PlainRecvSplit_TcpCr(benchmark::State& state) {
  p::TcpLoopbackListener listener;
  if (p::TcpLoopbackListener::listen(0, &listener) != 0) return state.SkipWithError("no listener");
  p::StreamSocket reader;
  if (p::StreamSocket::createTcp(&reader) != 0 ||
      reader.connectIpv4(p::parseDottedQuad("127.0.0.1"), listener.port()) != 0)
    return state.SkipWithError("no connection");
  p::StreamSocket peer;
  if (listener.accept(5000, &peer) != 0) return state.SkipWithError("no peer");
  Talker talker(std::move(peer));

  char buffer[2048];
  size_t held = 0;
  int64_t messages = 0;
  for (auto _ : state) {
    int counted = 0;
    while (counted < kMessagesPerIteration) {
      size_t got = 0;
      uint32_t error = 0;
      if (reader.receive(buffer + held, sizeof buffer - held, &got, &error) != p::StreamReceiveResult::Data) {
        state.SkipWithError("the stream ended");
        return;
      }
      held += got;
      char* start = buffer;
      char* end = buffer + held;
      while (char* cr = static_cast<char*>(std::memchr(start, '\r', static_cast<size_t>(end - start)))) {
        if (cr - start != 31) state.SkipWithError("a message was cut wrong");
        benchmark::DoNotOptimize(start);
        ++counted;
        start = cr + 1;
      }
      held = static_cast<size_t>(end - start);
      std::memmove(buffer, start, held);
    }
    messages += counted;
  }
  state.SetItemsProcessed(messages);
}
BENCHMARK(BM_PlainRecvSplit_TcpCr)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
