// One reader device opened by one engine: the per-device queue every label
// source ends in, the device's state, and the threads that feed it.
//
// Sources. Other processes put labels and status questions into the
// device's inbox mailbox (label_channel.h); a serial scanner, when the
// device has one, is read by a thread of its own (serial_scanner.h). Both
// call offer(), which applies the device state (scanner, trigger, grid) and
// the mode, and queues the label.
//
// Who reads the inbox. A Read that waits drains the inbox itself, so a
// label from another process reaches it with one wake-up, not two. While no
// Read waits, the session's listener thread drains it, so that read-ahead
// labels are queued, mode-1 labels dropped, and senders answered. The
// listener stands aside ("parks") once it finds a Read waiting, and looks
// again every kParkedLookMs, or at once when a Read ends with messages in
// the inbox. It is deliberately not woken each time a Read ends: an
// application reads label after label, and a listener that woke for every
// one would take processor time from the Read it stands aside for. So
// between two Reads a message may wait up to kParkedLookMs for its answer;
// what becomes of it does not depend on that (see Label::sentTick).
//
// Locks. `state_` guards the queue, the flags, the counters and the cached
// settings; `inboxUse_` lets one thread at a time use the inbox mailbox. A
// thread that holds `inboxUse_` may take `state_`, never the other way
// round. Registry writes happen outside both.
//
// Results are 0 or the engine codes of engine_codes.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "grid_text.h"
#include "kvx/barcode/reader_engine.h"
#include "kvx/ipc/local_mailbox.h"
#include "kvx/platform/event.h"
#include "kvx/platform/thread.h"
#include "kvx/reader/device_settings.h"
#include "kvx/reader/label_channel.h"
#include "label.h"

namespace kvx::reader {

class SerialScanner;
class ReplySender;

class DeviceSession {
public:
  static constexpr uint32_t kParkedLookMs = 50;

  // Opens `name` in `mode`: kBadMode, kUnknownDevice, kDeviceBusy (another
  // engine has it open) or kChannelFailed.
  static uint32_t open(std::u16string_view name, int32_t mode, std::unique_ptr<DeviceSession>* session);
  // Stops the threads and closes the inbox: senders then find the device
  // closed.
  ~DeviceSession();

  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  const std::u16string& device() const { return device_; }

  uint32_t read(uint8_t* buffer, int32_t size, int32_t* count, kvx::barcode::ReadInfo* info, int32_t timeoutMs);
  void cancelRead(bool flush, int32_t* flushedLabels, int32_t* releasedReads);
  uint32_t getAttribute(int32_t id, uint8_t* buffer, int32_t size);
  uint32_t setAttribute(int32_t id, const uint8_t* buffer, int32_t size);
  void controlScanner(bool on);
  uint32_t issueBeeps(const kvx::barcode::BeepRecord* beeps, int32_t count);
  uint32_t controlLed(int32_t led, bool on);
  void queryData(int32_t* nextMessageSize, int16_t* messageCount, int32_t* totalBytes);

  // Any thread: one label from a source.
  channel::Outcome offer(Label label);
  channel::DeviceStatus snapshot();

private:
  DeviceSession(std::u16string device, int32_t mode);
  uint32_t start();

  // Takes every message now in the inbox. False when the mailbox failed.
  bool drainInbox();
  void handleMessage(std::span<const uint8_t> message);
  // Carries out a control from another component: 0 or an engine code.
  uint32_t applyControl(const channel::ControlRequest& control);
  void listen();
  void endRead();

  const std::u16string device_;
  const int32_t mode_;

  // Guarded by state_.
  std::mutex state_;
  std::deque<Label> queue_;
  size_t queuedBytes_ = 0;
  uint32_t readAheadLimit_ = kDefaultReadAheadLimit;
  // Written under state_; the listener reads them without it (see listen()).
  std::atomic<bool> readPending_{false};
  std::atomic<bool> listenerParked_{false};
  uint32_t readStartTick_ = 0;
  uint64_t cancelGeneration_ = 0;
  bool scannerOn_ = true;
  bool goodReadLed_ = false;
  bool dataValidLed_ = false;
  kvx::barcode::BeepRecord lastBeep_{};
  DeviceAttributes attributes_;
  GridText gridText_;
  channel::DeviceStatus counters_{};  // only the counters are used

  // Guarded by inboxUse_.
  std::mutex inboxUse_;
  std::unique_ptr<kvx_LocalMailbox> inbox_;
  std::vector<uint8_t> inboxBuffer_;
  std::unique_ptr<ReplySender> replies_;

  kvx::platform::Event inboxSignal_;    // the inbox's own "messages held" event
  kvx::platform::Event wake_;           // auto-reset: the waiting Read should look again
  kvx::platform::Event listenerWake_;   // auto-reset: the listener should look again
  kvx::platform::Event stop_;           // manual-reset: the session is closing
  kvx::platform::Thread listener_;
  std::unique_ptr<SerialScanner> serial_;
  std::optional<SerialSettings> serialSettings_;
};

}  // namespace kvx::reader
