/*
 * Reads a serial line on a thread of its own, cuts the bytes into labels with the framer and
 * passes each to the sink on that thread. start() tries the port once before the thread exists;
 * from then on only the thread opens and closes it. portLock_ and stopping_ let the destructor
 * interrupt a port that the thread may be replacing.
 */
#include "serial_scanner.h"

#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/wait_result.h"
#include "kvx/reader/label_channel.h"
#include "kvx/reader/symbologies.h"

namespace kvx::reader {

namespace p = kvx::platform;

namespace {
constexpr uint32_t kReopenIntervalMs = 500;
}

// framer_ takes its terminator from settings_, as the parameter is moved from by then; settings_
// must stay declared before it.
SerialScanner::SerialScanner(SerialSettings settings, Sink sink)
    : settings_(std::move(settings)),
      sink_(std::move(sink)),
      framer_(settings_.terminator, channel::kMaxLabelBytes),
      retry_(p::Event::createUnnamed(p::EventReset::Manual, false)) {}

SerialScanner::~SerialScanner() {
  {
    std::lock_guard lock(portLock_);
    stopping_.store(true);
    port_.interrupt();
  }
  // An unnamed event and a thread of this scanner: neither can be refused.
  (void)retry_.set();
  if (thread_) (void)thread_.join(p::kInfinite);
}

bool SerialScanner::openPort() {
  p::SerialPort port;
  const uint32_t error = p::SerialPort::open(settings_.port, settings_.baud, &port);
  if (error != 0) {
    p::debugOutputf("reader engine: serial port %s cannot be opened (error %u)\n", settings_.port.c_str(), error);
    return false;
  }
  std::lock_guard lock(portLock_);
  // The destructor's interrupt() has already passed, so a port installed now could block in read()
  // and hold up the join.
  if (stopping_.load()) return false;
  port_ = std::move(port);
  open_.store(true);
  return true;
}

void SerialScanner::start() {
  openPort();
  thread_ = p::Thread::start([this] { run(); });
}

void SerialScanner::deliver(std::string_view bytes) {
  Label label;
  label.source = channel::Source::Serial;
  label.time = kvx::barcode::toSystemTime(p::localTime());
  label.sentTick = p::tickCount();
  if (settings_.aimPrefix) {
    const AimPrefix aim = parseAimPrefix(bytes);
    label.symbology = aim.symbology;
    // Cut off before guessDataType(), which then judges the label's own bytes.
    bytes.remove_prefix(aim.length);
  }
  label.bytes.assign(bytes);
  label.dataType = guessDataType(label.bytes);
  sink_(std::move(label));
}

void SerialScanner::run() {
  char buffer[512];
  while (!stopping_.load()) {
    if (!open_.load()) {
      // The wait doubles as the pause between attempts: a timeout tries the port again, a signal
      // ends the thread.
      if (retry_.wait(kReopenIntervalMs) == p::WaitResult::Signaled) return;
      if (!openPort()) continue;
    }
    size_t length = 0;
    uint32_t error = 0;
    const auto result = port_.read(buffer, sizeof buffer, &length, p::kInfinite, &error);
    if (result == p::SerialReadResult::Data) {
      framer_.feed(std::string_view(buffer, length), [this](std::string_view bytes) { deliver(bytes); });
      overlong_.store(framer_.overlong());
      continue;
    }
    if (result == p::SerialReadResult::Interrupted) return;
    if (result == p::SerialReadResult::Closed || result == p::SerialReadResult::Failed) {
      p::debugOutputf("reader engine: serial port %s went away (error %u)\n", settings_.port.c_str(), error);
      std::lock_guard lock(portLock_);
      open_.store(false);
      port_.close();
      // Forgets the partial label, so its bytes are not joined to the first ones read after
      // reopening.
      framer_.reset();
    }
  }
}

}  // namespace kvx::reader
