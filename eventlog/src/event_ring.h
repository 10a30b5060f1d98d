// The ring of event records in the queue section.
//
// The ring is shared with other processes, and the header may have been
// written by any of them, so nothing here trusts it: every operation reads
// each header field once, checks the whole against the capacity this process
// knows (the one its mapping has room for) and repairs it when it does not
// fit, with a line to the debug output. Slot indexes used for access come
// only from checked values, so no operation reaches outside the section.
// Callers hold the event log's lock; the lock is what keeps the header
// consistent between well-behaved processes.
#pragma once

#include <cstdint>

#include "shared_layout.h"

namespace kvx::evlog {

// The ring's position fields, as one consistent value.
struct RingPosition {
  int32_t oldest;
  int32_t newest;
  uint16_t count;
  friend bool operator==(const RingPosition&, const RingPosition&) = default;
};

class EventRing {
public:
  EventRing() = default;
  // `section` starts with a QueueHeader followed by room for `capacity` (1 or
  // more) records.
  EventRing(void* section, uint16_t capacity);

  explicit operator bool() const { return header_ != nullptr; }
  uint16_t capacity() const { return capacity_; }

  // Writes the header of an empty ring (a newly created section).
  void initialize();

  // The header's position, repaired first when it does not fit the ring.
  RingPosition position();

  // Takes the slot for a new record: after the newest, overwriting the
  // oldest when the ring is full.
  EventRecord& append();

  // Empties the ring; the slots keep their bytes but can no longer be read.
  void clear();

  // Copies up to `max` records, oldest first, into `out` (max * 24 bytes, any
  // alignment) and returns how many. `cursor` is the slot of the last record
  // this reader got, or -1 to start from the oldest record held; it is moved
  // onto the last record copied. A cursor that no longer points at a record
  // held (the ring was cleared since) starts from the oldest again, so a
  // reader never gets slots the ring does not hold.
  uint16_t read(int32_t& cursor, void* out, uint16_t max);

  // A reader that also knows which records it has had, by their number in
  // the order stored: it counts the records the ring overwrote before this
  // reader got them, and it never mistakes a slot that was written again
  // for the one it read last (the slot index alone goes round with the ring).
  struct Reader {
    uint32_t next = 0;     // the number of the next record it wants
    bool started = false;  // false: from the oldest record held, nothing missed
  };
  // Copies like read() and sets *lost to the number of records stored since
  // the reader's previous read that were overwritten before this one (records
  // cleared away are not lost).
  uint16_t read(Reader& reader, void* out, uint16_t max, uint32_t* lost);

private:
  int32_t lastIndex() const { return static_cast<int32_t>(capacity_) - 1; }
  int32_t next(int32_t index) const { return index == lastIndex() ? 0 : index + 1; }
  bool fits(const QueueHeader& found) const;
  void store(const RingPosition& position);

  QueueHeader* header_ = nullptr;
  EventRecord* slots_ = nullptr;
  QueueCounters* counters_ = nullptr;  // after the last slot
  uint16_t capacity_ = 0;
};

}  // namespace kvx::evlog
