#include "event_ring.h"

#include <algorithm>
#include <cstring>

#include "kvx/platform/debug_output.h"
#include "kvx/platform/shared_field.h"

namespace kvx::evlog {

using platform::loadField;
using platform::storeField;

namespace {

QueueHeader snapshot(QueueHeader& header) {
  return QueueHeader{loadField(header.oldest), loadField(header.newest), loadField(header.lastIndex),
                     loadField(header.count), loadField(header.capacity)};
}

}  // namespace

EventRing::EventRing(void* section, uint16_t capacity)
    : header_(static_cast<QueueHeader*>(section)),
      slots_(reinterpret_cast<EventRecord*>(static_cast<char*>(section) + kQueueSlotsOffset)),
      counters_(reinterpret_cast<QueueCounters*>(static_cast<char*>(section) + kQueueSlotsOffset +
                                                 size_t{capacity} * sizeof(EventRecord))),
      capacity_(capacity) {}

void EventRing::initialize() { clear(); }

bool EventRing::fits(const QueueHeader& found) const {
  const int32_t n = capacity_;
  if (found.lastIndex != n - 1 || found.capacity != capacity_ || found.count > n) return false;
  if (found.count == 0) return found.oldest == -1 && found.newest == n - 1;
  if (found.oldest < 0 || found.oldest >= n || found.newest < 0 || found.newest >= n) return false;
  return (found.newest - found.oldest + n) % n + 1 == found.count;
}

RingPosition EventRing::position() {
  const QueueHeader found = snapshot(*header_);
  if (fits(found)) return RingPosition{found.oldest, found.newest, found.count};

  // Keep the records the two indexes still delimit; with an index outside
  // the ring nothing can be trusted and the ring starts empty.
  const int32_t n = capacity_;
  RingPosition repaired{-1, n - 1, 0};
  if (found.oldest >= 0 && found.oldest < n && found.newest >= 0 && found.newest < n)
    repaired = RingPosition{found.oldest, found.newest,
                            static_cast<uint16_t>((found.newest - found.oldest + n) % n + 1)};
  store(repaired);
  platform::debugOutputf(
      "EventLog: queue header repaired: oldest %d, newest %d, last index %d, count %u, capacity %u "
      "do not fit a ring of %u; now oldest %d, newest %d, count %u\r\n",
      found.oldest, found.newest, found.lastIndex, found.count, found.capacity, capacity_, repaired.oldest,
      repaired.newest, repaired.count);
  return repaired;
}

void EventRing::store(const RingPosition& position) {
  storeField(header_->oldest, position.oldest);
  storeField(header_->newest, position.newest);
  storeField(header_->lastIndex, lastIndex());
  storeField(header_->count, position.count);
  storeField(header_->capacity, capacity_);
}

EventRecord& EventRing::append() {
  RingPosition at = position();
  at.newest = next(at.newest);
  if (at.newest == at.oldest) {
    at.oldest = next(at.oldest);  // full: the oldest record gives way
  } else {
    ++at.count;
    if (at.oldest == -1) at.oldest = 0;
  }
  store(at);
  storeField(counters_->appended, loadField(counters_->appended) + 1);
  return slots_[at.newest];
}

void EventRing::clear() {
  store(RingPosition{-1, lastIndex(), 0});
  storeField(counters_->clearedUpTo, loadField(counters_->appended));
}

namespace {
// Record numbers go round modulo 2^32; what counts is which comes first.
bool before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
}  // namespace

uint16_t EventRing::read(Reader& reader, void* out, uint16_t max, uint32_t* lost) {
  const RingPosition at = position();
  const uint32_t appended = loadField(counters_->appended);
  const uint32_t afterNewest = appended + 1;
  const uint32_t oldest = afterNewest - at.count;  // the number of the oldest record held
  uint32_t wanted = oldest;
  if (reader.started) {
    wanted = reader.next;
    const uint32_t afterClear = loadField(counters_->clearedUpTo) + 1;
    if (before(wanted, afterClear)) wanted = afterClear;  // cleared away, not lost
    // Numbers from another process that do not add up (a header repaired
    // since): nothing is known to be missed, and what is held is new.
    if (before(afterNewest, wanted)) wanted = afterNewest;
  }
  *lost = 0;
  if (before(wanted, oldest)) {
    *lost = oldest - wanted;
    wanted = oldest;
  }
  const uint32_t available = std::min<uint32_t>(afterNewest - wanted, at.count);
  const uint16_t copied = static_cast<uint16_t>(std::min<uint32_t>(max, available));
  const int32_t n = capacity_;
  // The slot of the record `wanted`, counted back from the newest.
  int32_t p = static_cast<int32_t>((at.newest - static_cast<int64_t>(appended - wanted) % n + n) % n);
  auto* destination = static_cast<unsigned char*>(out);
  for (uint16_t i = 0; i < copied; ++i) {
    std::memcpy(destination + size_t{i} * sizeof(EventRecord), &slots_[p], sizeof(EventRecord));
    p = next(p);
  }
  reader.next = wanted + copied;
  reader.started = true;
  return copied;
}

uint16_t EventRing::read(int32_t& cursor, void* out, uint16_t max) {
  const RingPosition at = position();
  const int32_t n = capacity_;

  // Where the reader stands: after its cursor when that still points at a
  // record held, else before the oldest record.
  int32_t p = (at.oldest - 1 + n) % n;
  int32_t available = at.count;
  if (cursor >= 0 && cursor < n && at.count > 0) {
    const int32_t behindOldest = (cursor - at.oldest + n) % n;
    if (behindOldest < at.count) {
      p = cursor;
      available = at.count - 1 - behindOldest;
    }
  }

  const uint16_t copied = static_cast<uint16_t>(std::min<int32_t>(max, available));
  auto* destination = static_cast<unsigned char*>(out);
  for (uint16_t i = 0; i < copied; ++i) {
    p = next(p);
    std::memcpy(destination + size_t{i} * sizeof(EventRecord), &slots_[p], sizeof(EventRecord));
  }
  if (copied > 0) cursor = p;
  return copied;
}

}  // namespace kvx::evlog
