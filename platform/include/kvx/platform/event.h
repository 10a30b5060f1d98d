// Events: named ones shared between processes, unnamed ones within one.
//
// A manual-reset event stays signalled until reset() and releases every
// waiter. An auto-reset event releases one waiter per set(): the wait that
// gets it resets it, and a set() with nobody waiting keeps it signalled for
// the next wait. Setting a signalled event changes nothing.
//
// A named event keeps the reset kind and state it was created with;
// opening it by name ignores the kind asked for. It lives as long as any
// process holds a handle (see SharedSection for lifetime, names and
// permissions), and waiters that die do not disturb the others.
//
// An Event is a move-only handle; one handle may be used from many threads
// at once, but not while it is being closed or moved.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "kvx/platform/export.h"
#include "kvx/platform/open_result.h"
#include "kvx/platform/shared_section.h"
#include "kvx/platform/wait_result.h"

namespace kvx::platform {

namespace detail {
struct EventState;
}

enum class EventReset { Manual, Auto };

class KVX_EXPORT Event {
public:
  // Opens the live event `name`, or creates it with `reset` and signalled
  // when `initiallySignaled`.
  static OpenResult<Event> createOrOpen(std::u16string_view name, EventReset reset, bool initiallySignaled);
  // Opens the live event `name`; error 2 when there is none.
  static OpenResult<Event> openExisting(std::u16string_view name);
  // An event of this process only.
  static Event createUnnamed(EventReset reset, bool initiallySignaled);

  Event() noexcept;
  Event(Event&& other) noexcept;
  Event& operator=(Event&& other) noexcept;
  ~Event();

  // Each returns 0, or 6 on an empty handle.
  [[nodiscard]] uint32_t set();
  [[nodiscard]] uint32_t reset();

  // Waits up to `timeoutMs` (kInfinite: no limit, 0: just look) for the
  // event: Signaled or Timeout.
  WaitStatus wait(uint32_t timeoutMs);

  void close() noexcept;
  explicit operator bool() const { return state_ != nullptr; }

private:
  using State = detail::EventState;
  friend WaitStatus waitAny(std::span<Event* const> events, uint32_t timeoutMs);

  explicit Event(SharedSection section);
  static OpenResult<Event> open(std::u16string_view name, bool createIfMissing, EventReset reset,
                                bool initiallySignaled);

  SharedSection section_;         // holds a named event
  std::unique_ptr<State> local_;  // holds an unnamed one
  State* state_ = nullptr;
};

// Waits up to `timeoutMs` until one of `events` (at most 64, named or not)
// is signalled. The result's index names it; when several are, the lowest
// index wins, and only the winner is reset if it resets automatically.
KVX_EXPORT WaitStatus waitAny(std::span<Event* const> events, uint32_t timeoutMs);

}  // namespace kvx::platform
