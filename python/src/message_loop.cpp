// Pumping without Qt through the window layer's queue; with Qt through its
// event loop and the queue pump.
#include "message_loop.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "kvx/platform/clock.h"
#include "kvx/platform/message_queue.h"
#include "kvx/platform/window.h"
#include "kvx/ui/queue_pump.h"

namespace py = pybind11;

namespace kvx::python {
namespace {

using namespace kvx::platform;

struct QtState {
  std::unique_ptr<QApplication> application;
  std::unique_ptr<kvx::ui::QueuePump> pump;
};

QtState& qt() {
  // Left to the end of the process: Qt must outlive every widget a script
  // may still hold while the interpreter finalises.
  static QtState* state = new QtState();
  return *state;
}

// How often a blocked loop looks for Ctrl+C.
constexpr uint32_t kSignalCheckMs = 100;

void checkSignals() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// One message through the window layer; false for WM_QUIT (which is put
// back for an outer loop when `repost`).
bool handle(const MSG& message, bool repost) {
  if (message.message == WM_QUIT) {
    if (repost) postQuitMessage(static_cast<int>(message.wParam));
    return false;
  }
  dispatchMessage(&message);
  return true;
}

bool pumpQueue(double timeout) {
  MSG message{};
  while (peekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (!handle(message, true)) return false;
  }
  if (timeout <= 0) return true;
  // A thread timer ends the wait; it also wakes the loop for Ctrl+C.
  const uint32_t start = tickCount();
  const uint32_t limit = static_cast<uint32_t>(timeout * 1000);
  uintptr_t timer = setTimer(nullptr, 0, kSignalCheckMs);
  bool running = true;
  while (running && tickCount() - start < limit) {
    if (getMessage(&message, nullptr, 0, 0) <= 0) {
      postQuitMessage(static_cast<int>(message.wParam));
      running = false;
      break;
    }
    if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer) {
      checkSignals();
      continue;
    }
    running = handle(message, true);
  }
  killTimer(nullptr, timer);
  return running;
}

int runQueue() {
  uintptr_t timer = setTimer(nullptr, 0, kSignalCheckMs);
  MSG message{};
  int code = 0;
  for (;;) {
    const int got = getMessage(&message, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(message.wParam);
      break;
    }
    if (got < 0) break;
    if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer) {
      try {
        checkSignals();
      } catch (...) {
        killTimer(nullptr, timer);
        throw;
      }
      continue;
    }
    dispatchMessage(&message);
  }
  killTimer(nullptr, timer);
  return code;
}

// Qt: a quit from the queue ends whichever loop runs; pump() notes it.
bool quitSeen = false;
int quitCode = 0;

bool pumpQt(double timeout) {
  quitSeen = false;
  qt().pump->pump();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (timeout > 0 && !quitSeen) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(timeout * 1000), &loop, &QEventLoop::quit);
    QTimer signalCheck;
    QObject::connect(&signalCheck, &QTimer::timeout, &loop, [&loop] {
      if (PyErr_CheckSignals() != 0) loop.exit(1);
    });
    signalCheck.start(kSignalCheckMs);
    if (loop.exec() == 1 && PyErr_Occurred()) throw py::error_already_set();
  }
  return !quitSeen;
}

int runQt() {
  quitSeen = false;
  QTimer signalCheck;
  QObject::connect(&signalCheck, &QTimer::timeout, [] {
    if (PyErr_CheckSignals() != 0) QCoreApplication::exit(-1);
  });
  signalCheck.start(kSignalCheckMs);
  const int code = QCoreApplication::exec();
  if (PyErr_Occurred()) throw py::error_already_set();
  return code;
}

}  // namespace

QApplication& application() {
  QtState& state = qt();
  if (!state.application) {
    static int argc = 1;
    static char name[] = "kvx";
    static char* argv[] = {name, nullptr};
    state.application = std::make_unique<QApplication>(argc, argv);
    state.pump = std::make_unique<kvx::ui::QueuePump>();
    state.pump->setQuitHandler([](int code) {
      quitSeen = true;
      quitCode = code;
      QCoreApplication::exit(code);
    });
  }
  return *state.application;
}

void addMessageLoop(py::module_& module) {
  module.def(
      "pump", [](double timeout) { return qt().application ? pumpQt(timeout) : pumpQueue(timeout); },
      py::arg("timeout") = 0.0,
      "Handles the thread's queued messages (and Qt's events once a window exists), waiting up to timeout "
      "seconds for more. False when kvx.quit() ended the loop.");
  module.def(
      "run", [] { return qt().application ? runQt() : runQueue(); },
      "Handles messages until kvx.quit(code); returns the code.");
  module.def(
      "quit", [](int code) { postQuitMessage(code); }, py::arg("code") = 0,
      "Ends kvx.run() (and a waiting kvx.pump()) with the code.");
}

}  // namespace kvx::python
