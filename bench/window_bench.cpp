// A message sent from one thread to a window of another, beside what a
// programmer would write instead.
//
// Plain threads: sendMessage to a window whose thread sits in getMessage,
// against a request/response hand-over between two threads through one
// std::mutex and two condition variables (the least a blocking call to
// another thread needs).
// Qt thread: sendMessage to a window whose thread runs a Qt event loop and
// pumps its queue with a QueuePump, against QMetaObject::invokeMethod with
// Qt::BlockingQueuedConnection to an object living on that thread (what a
// Qt program does to run code on a Qt thread and wait for its result).
// Each figure is the wall time of one round trip.
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "kvx/platform/message_queue.h"
#include "kvx/platform/window.h"
#include "kvx/ui/queue_pump.h"

namespace {

using namespace kvx::platform;

constexpr uint32_t kAddOne = WM_USER + 1;

LRESULT addOneProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == kAddOne) return static_cast<LRESULT>(wParam) + 1;
  if (message == WM_DESTROY) postQuitMessage(0);
  return defWindowProc(window, message, wParam, lParam);
}

void registerAddOneClass() {
  static bool registered = registerClass(WNDCLASS{0, &addOneProc, u"kvx.bench.add-one"}) != 0;
  (void)registered;
}

void checkResult(benchmark::State& state, LRESULT got, WPARAM sent) {
  if (got != static_cast<LRESULT>(sent) + 1) state.SkipWithError("wrong result");
}

void BM_SendMessage_ToMessageLoopThread(benchmark::State& state) {
  registerAddOneClass();
  std::promise<HWND> made;
  std::thread owner([&made] {
    made.set_value(createWindowEx(0, u"kvx.bench.add-one", u"", 0, nullptr, nullptr));
    MSG msg;
    while (getMessage(&msg, nullptr, 0, 0) > 0) dispatchMessage(&msg);
  });
  HWND window = made.get_future().get();
  WPARAM i = 0;
  for (auto _ : state) {
    LRESULT result = sendMessage(window, kAddOne, i, 0);
    checkResult(state, result, i++);
  }
  sendMessage(window, WM_CLOSE, 0, 0);
  owner.join();
}
BENCHMARK(BM_SendMessage_ToMessageLoopThread)->UseRealTime();

void BM_MutexConditionVariable_RequestResponse(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable requested, answered;
  bool hasRequest = false, hasAnswer = false, stop = false;
  uintptr_t request = 0;
  intptr_t answer = 0;
  // Both sides wake the other after letting go of the mutex, so the woken
  // thread does not run straight into a held lock.
  std::thread server([&] {
    for (;;) {
      std::unique_lock lock(mutex);
      requested.wait(lock, [&] { return hasRequest || stop; });
      if (stop) return;
      hasRequest = false;
      answer = static_cast<intptr_t>(request) + 1;
      hasAnswer = true;
      lock.unlock();
      answered.notify_one();
    }
  });
  WPARAM i = 0;
  for (auto _ : state) {
    {
      std::lock_guard lock(mutex);
      request = i;
      hasRequest = true;
    }
    requested.notify_one();
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return hasAnswer; });
    hasAnswer = false;
    checkResult(state, answer, i++);
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  requested.notify_one();
  server.join();
}
BENCHMARK(BM_MutexConditionVariable_RequestResponse)->UseRealTime();

// A thread running a Qt event loop that owns an add-one window, pumped by a
// QueuePump, and a QObject living on it.
class QtServerThread {
public:
  QtServerThread() {
    registerAddOneClass();
    std::promise<void> ready;
    thread_ = QThread::create([this, &ready] {
      kvx::ui::QueuePump pump;
      window_ = createWindowEx(0, u"kvx.bench.add-one", u"", 0, nullptr, nullptr);
      QObject target;
      target_ = &target;
      QEventLoop loop;
      ready.set_value();
      loop.exec();  // until WM_QUIT reaches the pump
    });
    thread_->start();
    ready.get_future().wait();
  }
  ~QtServerThread() {
    sendMessage(window_, WM_CLOSE, 0, 0);  // its WM_DESTROY posts the quit
    thread_->wait();
    delete thread_;
  }
  HWND window() const { return window_; }
  QObject* target() const { return target_; }

private:
  QThread* thread_ = nullptr;
  HWND window_ = nullptr;
  QObject* target_ = nullptr;
};

void BM_SendMessage_ToQtThread(benchmark::State& state) {
  QtServerThread server;
  WPARAM i = 0;
  for (auto _ : state) {
    LRESULT result = sendMessage(server.window(), kAddOne, i, 0);
    checkResult(state, result, i++);
  }
}
BENCHMARK(BM_SendMessage_ToQtThread)->UseRealTime();

void BM_QtBlockingQueuedInvoke_ToQtThread(benchmark::State& state) {
  QtServerThread server;
  WPARAM i = 0;
  for (auto _ : state) {
    LRESULT result = 0;
    WPARAM argument = i;
    QMetaObject::invokeMethod(
        server.target(), [argument] { return static_cast<LRESULT>(argument) + 1; }, Qt::BlockingQueuedConnection,
        &result);
    checkResult(state, result, i++);
  }
}
BENCHMARK(BM_QtBlockingQueuedInvoke_ToQtThread)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Event loops of other threads need the application object.
  QCoreApplication application(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
