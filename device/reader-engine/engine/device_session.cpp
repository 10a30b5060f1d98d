/*
 * Runs one open reader device: it takes labels from the device's inbox and an optional serial
 * scanner, filters and queues them, and hands them to Read. Labels pass through offer(), which
 * checks the device state and applies the grid's text before queueing. The inbox is drained by the
 * listener thread, by a waiting Read or by queryData, and also brings control and status requests,
 * which are answered through the reply sender. state_ guards the queue, attributes and counters,
 * and inboxUse_ guards the draining. inboxUse_ is taken before state_, so nobody may drain while
 * holding state_.
 */
#include "device_session.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"
#include "kvx/reader/engine_codes.h"
#include "kvx/reader/reader_devices.h"
#include "kvx/reader/symbologies.h"
#include "reply_sender.h"
#include "serial_scanner.h"

namespace kvx::reader {

namespace b = kvx::barcode;
namespace p = kvx::platform;
using channel::Outcome;

namespace {

// The name of the mailbox's "messages held" event, as the mailbox names it.
std::u16string inboxEventName(const std::string& mailbox) {
  // Each byte of the name becomes one UTF-16 unit; the step through unsigned char keeps bytes
  // above 127 from turning negative. A mailbox "abc" gives "KVX_abc_EVT".
  std::u16string name = u"KVX_";
  for (char c : mailbox) name += static_cast<char16_t>(static_cast<unsigned char>(c));
  return name + u"_EVT";
}

// Reduces a flag to -1 or 0, so that stored, reported and compared flags have one form: 5 becomes
// -1.
int16_t asFlag(int32_t value) { return value ? int16_t{-1} : int16_t{0}; }

}  // namespace

DeviceSession::DeviceSession(std::u16string device, int32_t mode) : device_(std::move(device)), mode_(mode) {}

// The caller's pointer is set only on success. When start() fails, the half-started session is
// destroyed here, and its destructor has to cope with members that were never created.
uint32_t DeviceSession::open(std::u16string_view name, int32_t mode, std::unique_ptr<DeviceSession>* session) {
  if (mode != b::kModeNone && mode != b::kModeReadAhead) return codes::kBadMode;
  const auto device = resolveDevice(name);
  if (!device) return codes::kUnknownDevice;
  std::unique_ptr<DeviceSession> opened(new DeviceSession(*device, mode));
  if (const uint32_t failure = opened->start()) return failure;
  *session = std::move(opened);
  return 0;
}

// Brings the session up in an order that matters: the inbox first, as it decides who owns the
// device, then the settings and events, then the listener thread, and last the serial scanner.
// Each of the later steps uses what the earlier ones set up.
uint32_t DeviceSession::start() {
  const std::string mailbox = inboxName(device_);
  try {
    inbox_ = std::make_unique<kvx_LocalMailbox>(mailbox.c_str(), static_cast<int32_t>(channel::kMaxRequestSize),
                                                channel::kInboxSlots);
    // Only one engine owns a device's inbox: an existing one means the
    // device is open elsewhere (a holder that died leaves nothing).
    const auto created = inbox_->create();
    if (created != kvx_IPC::Success) {
      inbox_.reset();
      return created == kvx_IPC::AlreadyExists ? codes::kDeviceBusy : codes::kChannelFailed;
    }
  } catch (const kvx::StatusException& failure) {
    p::debugOutputf("reader engine: inbox of the device cannot be created - %s\n", failure.what());
    inbox_.reset();
    return codes::kChannelFailed;
  }
  // The event is opened, not created, so this has to come after the mailbox exists.
  auto signal = p::Event::openExisting(inboxEventName(mailbox));
  if (!signal) return codes::kChannelFailed;
  inboxSignal_ = std::move(signal.object);
  // Sized for the largest request, so one buffer serves all reads of the inbox. It is shared by
  // the threads that drain and is used under inboxUse_.
  inboxBuffer_.resize(channel::kMaxRequestSize);
  replies_ = std::make_unique<ReplySender>();

  // No other thread of this session runs yet, so the settings are loaded without taking state_.
  attributes_ = loadAttributes(device_);
  gridText_ = GridText(attributes_.grid);
  readAheadLimit_ = loadReadAheadLimit(device_);
  serialSettings_ = loadSerialSettings(device_);

  // wake_ and listenerWake_ reset themselves when a wait takes them, while stop_ stays set. The
  // listener looks for stop_ in more than one place and must find it at whichever comes next.
  wake_ = p::Event::createUnnamed(p::EventReset::Auto, false);
  listenerWake_ = p::Event::createUnnamed(p::EventReset::Auto, false);
  stop_ = p::Event::createUnnamed(p::EventReset::Manual, false);
  listener_ = p::Thread::start([this] { listen(); });
  if (!listener_) return codes::kChannelFailed;

  if (serialSettings_) {
    // The callback runs offer(), which needs the attributes, the queue and wake_, so the scanner
    // starts after all of them are ready.
    serial_ = std::make_unique<SerialScanner>(*serialSettings_, [this](Label label) { offer(std::move(label)); });
    serial_->start();
  }
  return 0;
}

DeviceSession::~DeviceSession() {
  // The serial scanner first: it offers labels to this session.
  serial_.reset();
  // The listener uses the inbox and the reply sender, so it is stopped and joined before either
  // goes away. After a start() that failed early there is no listener to join.
  if (listener_) {
    // Unnamed events of this session and a thread of its own: setting and
    // joining them cannot be refused.
    (void)stop_.set();
    (void)listener_.join(p::kInfinite);
  }
  std::lock_guard use(inboxUse_);
  replies_.reset();
  if (inbox_) {
    try {
      inbox_->close();
    } catch (const kvx::StatusException&) {
    }
  }
}

// ---- Labels in ----

Outcome DeviceSession::offer(Label label) {
  // One lock covers all the checks and the queueing, so a setting cannot change halfway through a
  // label. Each label counts as received, and one that is not accepted adds to exactly one more
  // counter: refused, tooLong, dropped or overflowed.
  std::lock_guard lock(state_);
  ++counters_.received;
  if (!scannerOn_) {
    ++counters_.refused;
    return Outcome::ScannerOff;
  }
  if (attributes_.triggerEnable == 0) {
    ++counters_.refused;
    return Outcome::TriggerOff;
  }
  if (!gridAllows(attributes_.grid.symbologyMask, label.symbology)) {
    ++counters_.refused;
    return Outcome::SymbologyDisabled;
  }
  // Measures the label as it will be after the grid's text is applied, so a label that fits by
  // itself can still be too long.
  if (gridText_.lengthFor(label.bytes.size()) > channel::kMaxLabelBytes) {
    ++counters_.tooLong;
    return Outcome::TooLong;
  }
  // Without read-ahead a label is kept only for a Read that waits for it.
  const bool sentWhileReadWaited = static_cast<int32_t>(label.sentTick - readStartTick_) >= 0;
  // The empty-queue condition lets a waiting Read have one label and drops any that follow. Taking
  // the tick difference as a signed number keeps the order right when the counter wraps: a Read
  // started at 0xFFFFFFF0 and a label sent at 0x10 differ by 32, so the label came later.
  if (mode_ == b::kModeNone && !(readPending_ && queue_.empty() && sentWhileReadWaited)) {
    ++counters_.dropped;
    return Outcome::DroppedNoRead;
  }
  if (queue_.size() >= readAheadLimit_) {
    ++counters_.overflowed;
    return Outcome::QueueFull;
  }
  // queuedBytes_ counts the bytes after the grid's text is applied, and it has to change together
  // with queue_. Read subtracts the same size, and a flush sets both to nothing.
  label.bytes = gridText_.apply(label.bytes);
  queuedBytes_ += label.bytes.size();
  queue_.push_back(std::move(label));
  if (attributes_.autoGoodReadLed) ++counters_.goodReadFlashes;
  if (attributes_.autoBeep) ++counters_.autoBeeps;
  (void)wake_.set();  // an unnamed event of this session: cannot be refused
  return Outcome::Accepted;
}

// ---- The inbox ----

bool DeviceSession::drainInbox() {
  // Lets one thread at a time read, as the buffer is shared and the messages should be handled in
  // their order. The caller must not hold state_, because handling a message locks it.
  std::lock_guard use(inboxUse_);
  if (!inbox_) return false;
  for (;;) {
    int32_t length = 0;
    try {
      // The wait time is 0, so the loop takes what is there and ends with true at the first read
      // that brings nothing. False means there is no inbox or its read failed, and callers then
      // pause before trying again.
      if (inbox_->read(inboxBuffer_.data(), static_cast<int32_t>(inboxBuffer_.size()), &length, 0) !=
          kvx_IPC::Success)
        return true;
    } catch (const kvx::StatusException& failure) {
      // A sender that broke the ring or died holding its lock: the mailbox
      // has mended or emptied the ring and said so; the engine goes on.
      p::debugOutputf("reader engine: inbox read failed - %s\n", failure.what());
      std::lock_guard lock(state_);
      ++counters_.malformed;
      return false;
    }
    handleMessage(std::span<const uint8_t>(inboxBuffer_.data(), static_cast<size_t>(length)));
  }
}

// Runs under inboxUse_ but without state_; each case locks that as it needs. A message that cannot
// be decoded is counted and gets no reply, since there is no decoded address to send one to.
void DeviceSession::handleMessage(std::span<const uint8_t> message) {
  const auto request = channel::decodeRequest(message);
  if (!request) {
    std::lock_guard lock(state_);
    ++counters_.malformed;
    return;
  }
  switch (request->kind) {
    case channel::Kind::Label: {
      Label label;
      label.bytes.assign(request->label);
      label.symbology = request->symbology;
      label.dataType = request->dataType;
      label.source = request->source;
      // The label's time is the local time at which this engine took it from the inbox. The
      // sender's tick is kept apart, because offer() compares it with the start of the Read.
      label.time = b::toSystemTime(p::localTime());
      label.sentTick = request->sentTick;
      const Outcome outcome = offer(std::move(label));
      // A sender that gave no reply address does not learn the outcome; it shows in the counters
      // alone.
      if (!request->replyTo.empty())
        replies_->send(request->replyTo, channel::encodeReply(request->sequence, outcome, nullptr));
      break;
    }
    case channel::Kind::Control: {
      const uint32_t result = applyControl(request->control);
      replies_->send(request->replyTo, channel::encodeControlReply(request->sequence, result));
      break;
    }
    case channel::Kind::Status: {
      // Taken while the inbox is being drained, so the snapshot includes the effect of messages
      // handled earlier in the same run.
      const channel::DeviceStatus status = snapshot();
      replies_->send(request->replyTo, channel::encodeReply(request->sequence, Outcome::Accepted, &status));
      break;
    }
    default:
      break;
  }
}

void DeviceSession::listen() {
  // The listener never takes state_: when it wakes with a label that a
  // waiting Read takes, it must not hold up that Read on its lock. Parking
  // is two atomics instead: the listener raises "parked" and only then
  // looks at "pending"; endRead() lowers "pending" and only then looks at
  // "parked". So either the listener sees the Read gone and keeps watching,
  // or endRead() sees it parked (and wakes it when messages wait).
  p::Event* parkedSet[] = {&stop_, &listenerWake_};
  // The order of the events gives the index tested below: 0 is stop_, 1 is listenerWake_ and 2 is
  // inboxSignal_. The parked set leaves out the inbox signal, so a message then wakes the Read and
  // not this thread.
  p::Event* watchingSet[] = {&stop_, &listenerWake_, &inboxSignal_};
  for (;;) {
    listenerParked_.store(true);
    const bool parked = readPending_.load();
    // No Read is pending, so the flag is lowered again and endRead() will not send a wake-up
    // nobody waits for.
    if (!parked) listenerParked_.store(false);
    const p::WaitStatus woke =
        parked ? p::waitAny(parkedSet, kParkedLookMs) : p::waitAny(watchingSet, p::kInfinite);
    // The parked wait is limited, so the thread looks again at whether a Read is pending even if
    // no wake-up came.
    if (woke == p::WaitResult::Timeout) continue;
    // Ends the thread on stop_ and also on a wait that failed, which would otherwise repeat at
    // once without end.
    if (!woke.acquired() || woke.index == 0) return;
    // A wake-up from endRead() may be out of date by now, so the inbox signal is looked at again
    // before draining.
    if (woke.index == 1 && !inboxSignal_.wait(0).acquired()) continue;
    if (readPending_.load()) continue;  // the waiting Read drains it
    // A mailbox that keeps failing must not keep this thread spinning.
    if (!drainInbox() && stop_.wait(10) == p::WaitResult::Signaled) return;
  }
}

// ---- Read ----

void DeviceSession::endRead() {
  // read() calls this on each way out after it has set readPending_, with state_ held. A return
  // without it would leave later Reads refused as pending. Below, exchange() lowers the parked
  // flag, so one parking gets at most one wake-up.
  readPending_.store(false);
  // Messages that came meanwhile (status questions, labels the Read did not
  // take) are the listener's now.
  if (listenerParked_.load() && inboxSignal_.wait(0).acquired() && listenerParked_.exchange(false))
    (void)listenerWake_.set();
}

// Waits for one label and copies it out. Each round looks at the queue, then at a cancel, then at
// the inbox and last at the time limit, and waits if none of them settles it. A label already
// queued is therefore delivered even with a timeout of 0 or after a cancel that did not flush.
uint32_t DeviceSession::read(uint8_t* buffer, int32_t size, int32_t* count, b::ReadInfo* info, int32_t timeoutMs) {
  if (!count || !info || size < 0 || (!buffer && size > 0)) return codes::kBadArgument;
  // The caller has to set the size field before the call; it is how a record of another layout is
  // told apart.
  if (info->size != sizeof(b::ReadInfo)) return codes::kBadReadInfo;
  *count = 0;

  // Taken before the lock, so time spent waiting for state_ counts towards the timeout.
  const uint32_t start = p::tickCount();
  std::unique_lock lock(state_);
  // One Read at a time: a second one is refused at once and does not queue up behind the first.
  if (readPending_) return codes::kReadPending;
  readPending_.store(true);
  readStartTick_ = start;
  // Remembers the cancel count at the start, so that cancels made before this Read do not end it.
  const uint64_t cancelSeen = cancelGeneration_;
  bool inboxHealthy = true;
  for (;;) {
    if (!queue_.empty()) {
      Label& next = queue_.front();
      // The label stays at the head of the queue and the count stays 0, so the caller can try
      // again with a larger buffer. queryData tells the size needed.
      if (next.bytes.size() > static_cast<size_t>(size)) {
        endRead();
        return codes::kBufferTooSmall;
      }
      // An empty label is a valid result and may come with a null buffer of size 0, which must not
      // reach memcpy.
      if (!next.bytes.empty()) std::memcpy(buffer, next.bytes.data(), next.bytes.size());
      *count = static_cast<int32_t>(next.bytes.size());
      info->symbology = next.symbology;
      info->dataType = next.dataType;
      std::memset(info->reserved, 0, sizeof info->reserved);
      info->time = next.time;
      queuedBytes_ -= next.bytes.size();
      queue_.pop_front();
      ++counters_.delivered;
      if (attributes_.autoDataValidLed) ++counters_.dataValidFlashes;
      endRead();
      return 0;
    }
    if (cancelGeneration_ != cancelSeen) {
      endRead();
      return codes::kCancelled;
    }
    // Labels from other processes wait in the inbox: take them now.
    if (inboxHealthy && inboxSignal_.wait(0).acquired()) {
      // drainInbox() leads to offer(), which locks state_ itself, so the lock is given up for the
      // call. Anything may have changed by the time it is back, and the loop starts over at the
      // queue.
      lock.unlock();
      inboxHealthy = drainInbox();
      lock.lock();
      continue;
    }
    uint32_t remaining = p::kInfinite;
    // A negative timeout waits without limit, and 0 ends after the first look. With 500 ms allowed
    // and 120 gone, 380 remain. The unsigned subtraction also gives the right elapsed time when
    // the tick counter wraps past 0.
    if (timeoutMs >= 0) {
      const uint32_t elapsed = p::tickCount() - start;
      if (elapsed >= static_cast<uint32_t>(timeoutMs)) {
        endRead();
        return codes::kTimedOut;
      }
      remaining = static_cast<uint32_t>(timeoutMs) - elapsed;
    }
    // The lock must be free during the wait so that offer() and cancelRead() can get in. A label
    // or cancel that arrives just before the wait begins is not lost, because wake_ stays set
    // until a wait takes it.
    lock.unlock();
    if (inboxHealthy) {
      p::Event* events[] = {&wake_, &inboxSignal_};
      // Whatever ends the wait, the loop looks at every source again.
      (void)p::waitAny(events, remaining);
    } else {
      // The inbox failed: wait for the other sources, and look at it again
      // a little later.
      (void)wake_.wait(std::min<uint32_t>(remaining, 10));
      inboxHealthy = true;
    }
    lock.lock();
  }
}

// Ends a waiting Read and, if asked, empties the queue. The Read looks at the queue before the
// cancel count, so without a flush a label still queued is delivered and the Read does not report
// a cancel.
void DeviceSession::cancelRead(bool flush, int32_t* flushedLabels, int32_t* releasedReads) {
  std::lock_guard lock(state_);
  const size_t flushed = flush ? queue_.size() : 0;
  if (flush) {
    counters_.flushed += static_cast<uint32_t>(flushed);
    queue_.clear();
    queuedBytes_ = 0;
  }
  const bool released = readPending_;
  // Counted up even when no Read is waiting. A later Read starts from the new count and is not
  // cancelled; wake_ left set costs it one extra round of its loop.
  ++cancelGeneration_;
  (void)wake_.set();
  if (flushedLabels) *flushedLabels = static_cast<int32_t>(flushed);
  if (releasedReads) *releasedReads = released ? 1 : 0;
}

void DeviceSession::queryData(int32_t* nextMessageSize, int16_t* messageCount, int32_t* totalBytes) {
  // Drains first, so that labels still in the inbox are counted too. This has to happen before
  // state_ is locked.
  if (inboxSignal_.wait(0).acquired()) drainInbox();
  std::lock_guard lock(state_);
  if (nextMessageSize) *nextMessageSize = queue_.empty() ? 0 : static_cast<int32_t>(queue_.front().bytes.size());
  // The count is limited to 32767, the most the 16-bit result can hold; the byte total still
  // covers the whole queue.
  if (messageCount) *messageCount = static_cast<int16_t>(std::min<size_t>(queue_.size(), INT16_MAX));
  if (totalBytes) *totalBytes = static_cast<int32_t>(queuedBytes_);
}

// ---- Attributes and device state ----

uint32_t DeviceSession::getAttribute(int32_t id, uint8_t* buffer, int32_t size) {
  std::lock_guard lock(state_);
  int16_t flag = 0;
  // Flags are read as 4 bytes except the data-valid LED and auto-beep flags, which are read as 2.
  // The size must match exactly, and it is checked before the buffer.
  int32_t flagSize = 4;
  switch (id) {
    case b::kAttributeGrid:
      if (size != static_cast<int32_t>(sizeof(b::GridRecord))) return codes::kAttributeSize;
      if (!buffer) return codes::kBadArgument;
      std::memcpy(buffer, &attributes_.grid, sizeof attributes_.grid);
      return 0;
    case b::kAttributeLaserPower:
      return codes::kAttributeSetOnly;
    case b::kAttributeTriggerEnable: flag = attributes_.triggerEnable; break;
    case b::kAttributeAutoGoodReadLed: flag = attributes_.autoGoodReadLed; break;
    case b::kAttributeAutoDataValidLed: flag = attributes_.autoDataValidLed, flagSize = 2; break;
    case b::kAttributeAutoBeep: flag = attributes_.autoBeep, flagSize = 2; break;
    default: return codes::kUnknownAttribute;
  }
  if (size != flagSize) return codes::kAttributeSize;
  if (!buffer) return codes::kBadArgument;
  if (flagSize == 4) {
    // Widening keeps the sign, so -1 fills all four bytes with ones.
    const int32_t wide = flag;
    std::memcpy(buffer, &wide, sizeof wide);
  } else {
    std::memcpy(buffer, &flag, sizeof flag);
  }
  return 0;
}

// Every change goes to the registry first and to the session after that. If storing fails, the
// running session keeps its old value and the two still agree. Unlike in getAttribute, all flags
// are 4 bytes here.
uint32_t DeviceSession::setAttribute(int32_t id, const uint8_t* buffer, int32_t size) {
  if (id == b::kAttributeGrid) {
    if (size != static_cast<int32_t>(sizeof(b::GridRecord))) return codes::kAttributeSize;
    if (!buffer) return codes::kBadArgument;
    b::GridRecord grid;
    std::memcpy(&grid, buffer, sizeof grid);
    // The length counts text units inside a fixed-size record; a larger one would point past the
    // record's text.
    if (grid.length > b::kGridTextUnits) return codes::kAttributeValue;
    if (storeGrid(device_, grid) != 0) return codes::kSettingsFailed;
    // Built before the lock is taken, so that labels are held up only for the two assignments.
    // Grid and text change under one lock because offer() uses both for the same label.
    GridText text(grid);
    std::lock_guard lock(state_);
    attributes_.grid = grid;
    gridText_ = std::move(text);
    return 0;
  }
  // Choosing the field needs no lock, as this only takes its address; the write below is made
  // under state_.
  int16_t* flag = nullptr;
  switch (id) {
    case b::kAttributeTriggerEnable: flag = &attributes_.triggerEnable; break;
    case b::kAttributeLaserPower: flag = &attributes_.laserPower; break;
    case b::kAttributeAutoGoodReadLed: flag = &attributes_.autoGoodReadLed; break;
    case b::kAttributeAutoDataValidLed: flag = &attributes_.autoDataValidLed; break;
    case b::kAttributeAutoBeep: flag = &attributes_.autoBeep; break;
    default: return codes::kUnknownAttribute;
  }
  if (size != 4) return codes::kAttributeSize;
  if (!buffer) return codes::kBadArgument;
  int32_t value;
  std::memcpy(&value, buffer, sizeof value);
  if (storeFlag(device_, id, asFlag(value)) != 0) return codes::kSettingsFailed;
  std::lock_guard lock(state_);
  *flag = asFlag(value);
  return 0;
}

// Changes the running session alone and stores nothing, so the next engine to open the device does
// not see it.
void DeviceSession::controlScanner(bool on) {
  std::lock_guard lock(state_);
  scannerOn_ = on;
}

uint32_t DeviceSession::issueBeeps(const b::BeepRecord* beeps, int32_t count) {
  if (!beeps || count < 1) return codes::kBadBeep;
  std::lock_guard lock(state_);
  // The last record is kept for the status and the number of beeps is added to a counter: for 3
  // records that is beeps[2] and an increase of 3.
  std::memcpy(&lastBeep_, &beeps[count - 1], sizeof lastBeep_);
  counters_.beeps += static_cast<uint32_t>(count);
  return 0;
}

// An unknown LED leaves both states as they were.
uint32_t DeviceSession::controlLed(int32_t led, bool on) {
  std::lock_guard lock(state_);
  if (led == b::kLedDataValid) {
    dataValidLed_ = on;
  } else if (led == b::kLedGoodRead) {
    goodReadLed_ = on;
  } else {
    return codes::kBadLed;
  }
  return 0;
}

// Maps a control request onto the same methods that act on the session directly, so requests from
// the inbox meet the same checks. The action comes as a plain number, and one that matches no case
// ends in kBadArgument.
uint32_t DeviceSession::applyControl(const channel::ControlRequest& control) {
  switch (static_cast<channel::ControlAction>(control.action)) {
    case channel::ControlAction::Beep: return issueBeeps(&control.beep, 1);
    case channel::ControlAction::Led: return controlLed(control.id, control.value != 0);
    case channel::ControlAction::Scanner: controlScanner(control.value != 0); return 0;
    case channel::ControlAction::SetAttribute: {
      if (control.id == b::kAttributeGrid) return codes::kAttributeSize;  // a flag's four bytes are not a grid
      return setAttribute(control.id, reinterpret_cast<const uint8_t*>(&control.value), sizeof control.value);
    }
    case channel::ControlAction::ResetAttributes: {
      const b::GridRecord grid = defaultGrid();
      // The grid comes first, then the five flags. Each is stored and applied separately, so a
      // failure returns at once with the earlier ones already reset.
      if (const uint32_t failed =
              setAttribute(b::kAttributeGrid, reinterpret_cast<const uint8_t*>(&grid), sizeof grid))
        return failed;
      const int32_t on = -1;
      for (int32_t id : {b::kAttributeTriggerEnable, b::kAttributeLaserPower, b::kAttributeAutoGoodReadLed,
                         b::kAttributeAutoDataValidLed, b::kAttributeAutoBeep}) {
        if (const uint32_t failed = setAttribute(id, reinterpret_cast<const uint8_t*>(&on), sizeof on))
          return failed;
      }
      return 0;
    }
  }
  return codes::kBadArgument;
}

channel::DeviceStatus DeviceSession::snapshot() {
  channel::DeviceStatus status{};
  {
    std::lock_guard lock(state_);
    // Copying the counters overwrites the whole record, so it has to come before the fields below
    // are filled in.
    status = counters_;
    status.processId = static_cast<uint32_t>(::getpid());
    status.mode = static_cast<uint16_t>(mode_);
    // Everything in this block is read under one lock, so the queue figures, flags and counters
    // belong to the same moment.
    status.readPending = readPending_.load() ? -1 : 0;
    status.queuedLabels = static_cast<uint32_t>(queue_.size());
    status.queuedBytes = static_cast<uint32_t>(queuedBytes_);
    status.nextLabelBytes = queue_.empty() ? 0 : static_cast<uint32_t>(queue_.front().bytes.size());
    status.readAheadLimit = readAheadLimit_;
    status.scannerOn = scannerOn_ ? -1 : 0;
    status.triggerEnable = attributes_.triggerEnable;
    status.laserPower = attributes_.laserPower;
    status.autoGoodReadLed = attributes_.autoGoodReadLed;
    status.autoDataValidLed = attributes_.autoDataValidLed;
    status.autoBeep = attributes_.autoBeep;
    status.goodReadLed = goodReadLed_ ? -1 : 0;
    status.dataValidLed = dataValidLed_ ? -1 : 0;
    status.lastBeep = lastBeep_;
    status.grid = attributes_.grid;
  }
  // Without serial settings there is no scanner, and the serial fields stay as copied from the
  // counters.
  if (serial_) {
    status.serialState = static_cast<uint16_t>(serial_->isOpen() ? channel::SerialState::Open
                                                                : channel::SerialState::Waiting);
    std::strncpy(status.serialPort, serialSettings_->port.c_str(), sizeof status.serialPort - 1);
    // Labels that the scanner itself found too long did not reach offer(), so its count is added
    // to the session's. With 2 in the session and 3 at the scanner, the status reports 5.
    status.tooLong += static_cast<uint32_t>(serial_->overlong());
  }
  return status;
}

}  // namespace kvx::reader
