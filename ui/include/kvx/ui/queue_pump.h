// Pumping a thread's message queue from its Qt event loop.
//
// A thread that runs a Qt event loop (the application's main thread, or a
// QThread in exec()) cannot also block in getMessage. A QueuePump made on
// that thread watches the thread's queue descriptor with a socket notifier
// and, whenever the queue holds something, runs it without blocking:
// messages sent from other threads first, then posted messages and due
// timers, each dispatched to its window. Windows of the thread thereby
// receive sent and posted messages while Qt keeps running the thread.
//
// A batch is limited so that a procedure which keeps posting to its own
// thread cannot starve the Qt events; what is left is taken up on the next
// turn of the loop.
//
// WM_QUIT taken from the queue ends the thread's event loop with its exit
// code (QCoreApplication::exit on the application's thread, QThread::exit
// on others), unless a quit handler was set.
//
// Make, use and destroy a pump on one thread, which must outlive it; not
// from inside a message the pump itself is dispatching.
#pragma once

#include <functional>
#include <memory>

#include "kvx/platform/export.h"

class QSocketNotifier;

namespace kvx::ui {

class KVX_EXPORT QueuePump {
public:
  // Watches the calling thread's queue; isActive() is false when the
  // queue could not be made (the error is then in `error`, when given).
  explicit QueuePump(uint32_t* error = nullptr);
  ~QueuePump();
  QueuePump(const QueuePump&) = delete;
  QueuePump& operator=(const QueuePump&) = delete;

  bool isActive() const { return notifier_ != nullptr; }

  // Replaces what WM_QUIT does; the handler gets the exit code.
  void setQuitHandler(std::function<void(int exitCode)> handler);

  // Runs one batch of what is queued now, as the notifier does; returns
  // how many messages were taken off the queue.
  int pump();

private:
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(int)> quitHandler_;
};

}  // namespace kvx::ui
