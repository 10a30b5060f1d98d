// A mailbox's message ring while its mutex is held, for one operation.
//
// Taking the mutex waits without limit. When the previous holder died
// holding it, the ring is rebuilt from what was fully written (see
// MsgBuffer::recover) and the event is brought in line with the count; a
// ring that can't be rebuilt is emptied like any broken ring.
//
// The destructor releases a mutex still held without looking at the
// result: that is the way out of a raise. The normal way out is release(),
// which raises when the release fails.
#pragma once

#include "kvx/platform/event.h"
#include "kvx/platform/named_mutex.h"
#include "kvx/platform/shared_section.h"
#include "msg_buffer.h"

namespace kvx::ipc {

class LockedRing {
public:
  enum class OnBroken { Raise, Continue };

  LockedRing(const char* operation, platform::NamedMutex& mutex, platform::Event& event,
             platform::SharedSection& section);
  ~LockedRing();

  // Takes the mutex; raises 0xC1970004 when the wait fails. After a dead
  // holder, a ring that can't be rebuilt is emptied and, with
  // OnBroken::Raise, the mutex released and 0xC197000E raised. (Not done in
  // the constructor, whose raise would skip the destructor's release.)
  void take(OnBroken onBroken = OnBroken::Raise);
  LockedRing(const LockedRing&) = delete;
  LockedRing& operator=(const LockedRing&) = delete;

  MsgBuffer& ring() { return ring_; }

  // For a ring an operation found broken: empties it, writes the line that
  // says so, resets the event, releases the mutex and raises 0xC197000E.
  [[noreturn]] void failBroken();
  // Resets the event (0xC1970003 on failure) / signals it (0xC1970002).
  void resetEvent();
  void setEvent();
  // Releases the mutex; raises 0xC1970006 when that fails.
  void release();

private:
  void emptyBroken();
  void recoverAfterAbandon(OnBroken onBroken);

  const char* operation_;
  platform::NamedMutex& mutex_;
  platform::Event& event_;
  MsgBuffer ring_;
  bool held_ = false;
};

}  // namespace kvx::ipc
