#include "kvx/ui/queue_pump.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include "kvx/platform/message_queue.h"

namespace kvx::ui {

namespace {

// Enough to keep the cost per turn low, small enough that Qt's own events
// get their turn when a procedure floods its thread.
constexpr int kBatchLimit = 64;

void exitThisThreadsEventLoop(int exitCode) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application != nullptr && QThread::currentThread() == application->thread()) {
    QCoreApplication::exit(exitCode);
  } else {
    QThread::currentThread()->exit(exitCode);
  }
}

}  // namespace

QueuePump::QueuePump(uint32_t* error) : quitHandler_(&exitThisThreadsEventLoop) {
  int descriptor = platform::messageQueueDescriptor(error);
  if (descriptor < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { pump(); });
}

QueuePump::~QueuePump() = default;

void QueuePump::setQuitHandler(std::function<void(int exitCode)> handler) {
  quitHandler_ = handler ? std::move(handler) : std::function<void(int)>(&exitThisThreadsEventLoop);
}

int QueuePump::pump() {
  int taken = 0;
  platform::MSG msg;
  // peekMessage runs the messages sent to this thread before it looks at
  // the posted ones; an empty result means all of them ran.
  while (taken < kBatchLimit && platform::peekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
    ++taken;
    if (msg.message == platform::WM_QUIT) {
      quitHandler_(static_cast<int>(msg.wParam));
      break;
    }
    platform::translateMessage(&msg);
    platform::dispatchMessage(&msg);
  }
  return taken;
}

}  // namespace kvx::ui
