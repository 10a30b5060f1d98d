// A serial scanner: a thread that reads the device's serial line while the
// device is open and hands each label to the session.
//
// The port is opened before start() returns when it can be, so a label
// sent once Open has returned is not lost to a port set up late. A line
// that fails or goes away (a scanner unplugged, the far end of a
// pseudo-terminal closed) is closed and opened again every half second
// until the device closes; a label cut off by that is dropped.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "kvx/platform/event.h"
#include "kvx/platform/serial_port.h"
#include "kvx/platform/thread.h"
#include "kvx/reader/device_settings.h"
#include "label.h"
#include "label_framer.h"

namespace kvx::reader {

class SerialScanner {
public:
  using Sink = std::function<void(Label)>;

  SerialScanner(SerialSettings settings, Sink sink);
  // Stops the thread and closes the port.
  ~SerialScanner();
  SerialScanner(const SerialScanner&) = delete;
  SerialScanner& operator=(const SerialScanner&) = delete;

  void start();
  bool isOpen() const { return open_.load(); }
  // Labels dropped for being over the length limit.
  size_t overlong() const { return overlong_.load(); }

private:
  void run();
  bool openPort();
  void deliver(std::string_view bytes);

  const SerialSettings settings_;
  Sink sink_;
  // Replaced only by the thread, but interrupted by the destructor.
  std::mutex portLock_;
  kvx::platform::SerialPort port_;
  LabelFramer framer_;
  std::atomic<bool> open_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> overlong_{0};
  // Wakes the thread while it waits to open the port again.
  kvx::platform::Event retry_;
  kvx::platform::Thread thread_;
};

}  // namespace kvx::reader
