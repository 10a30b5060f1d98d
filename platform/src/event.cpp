// Events are a futex word each, in a small named object for named events
// and on the heap for unnamed ones.
//
// Why futexes rather than a process-shared condition variable: a process
// killed while waiting on a glibc condition variable leaves the variable's
// internal counts behind, and later signals can be spent on the dead
// waiter, stranding the living ones. The kernel simply drops a dead
// futex waiter, so the survivors of a crash keep working. For the same
// reason set() wakes every waiter even of an auto-reset event: a wake-up
// aimed at just one waiter would be lost if that waiter died before taking
// the signal (or, in waitAny, took another event instead). The woken
// waiters race for the signal and the losers sleep again; waiters are few
// (usually one), so the extra wake-ups cost little.
#include "kvx/platform/event.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <utility>
#include <vector>

#include "deadline.h"
#include "futex.h"
#include "kvx/platform/platform_error.h"

namespace kvx::platform {

using detail::Deadline;
using detail::FutexScope;

// The shared state; its layout is the content of a named event's file.
struct detail::EventState {
  uint32_t magic;
  uint32_t version;
  uint32_t manualReset;  // fixed at creation
  uint32_t signaled;     // the futex word: 1 signalled, 0 not
  // Threads that may be asleep on `signaled`. A waiter killed in its sleep
  // leaves it one too high, which only costs set() a needless wake-up call.
  uint32_t waiters;
};

namespace {

constexpr uint32_t kEventMagic = 0x4B585645;  // "EVXK"
static_assert(offsetof(detail::EventState, magic) == 0 && offsetof(detail::EventState, version) == 4,
              "the stamp leads the state");
constexpr uint32_t kEventVersion = 1;
constexpr size_t kMaxWaitObjects = 64;

static_assert(std::atomic_ref<uint32_t>::is_always_lock_free, "futex words must be lock-free");

std::atomic_ref<uint32_t> atomic(uint32_t& word) { return std::atomic_ref<uint32_t>(word); }

void initialize(void* view, EventReset reset, bool initiallySignaled) {
  auto* state = static_cast<detail::EventState*>(view);
  state->magic = kEventMagic;
  state->version = kEventVersion;
  state->manualReset = reset == EventReset::Manual ? 1 : 0;
  state->signaled = initiallySignaled ? 1 : 0;
  state->waiters = 0;
}

// Takes the event's signal if it has one; an auto-reset event is reset by
// the taker, so only one waiter gets each signal.
bool tryTake(detail::EventState& state) {
  auto signaled = atomic(state.signaled);
  if (signaled.load() == 0) return false;
  if (state.manualReset) return true;
  uint32_t expected = 1;
  return signaled.compare_exchange_strong(expected, 0);
}

WaitStatus failed(uint32_t error) { return WaitStatus{WaitResult::Failed, 0, error}; }

bool retryable(int rc) { return rc == 0 || rc == EAGAIN || rc == EINTR || rc == ETIMEDOUT; }

}  // namespace

Event::Event() noexcept = default;
Event::~Event() { close(); }

Event::Event(SharedSection section) : section_(std::move(section)) {
  state_ = static_cast<State*>(section_.data());
}

Event::Event(Event&& other) noexcept
    : section_(std::move(other.section_)),
      local_(std::move(other.local_)),
      state_(std::exchange(other.state_, nullptr)) {}

Event& Event::operator=(Event&& other) noexcept {
  if (this != &other) {
    close();
    section_ = std::move(other.section_);
    local_ = std::move(other.local_);
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

OpenResult<Event> Event::open(std::u16string_view name, bool createIfMissing, EventReset reset,
                              bool initiallySignaled) {
  auto [section, existed, error] = SharedSection::openStampedObject(
      ObjectKind::Event, name, sizeof(State), createIfMissing, kEventMagic, kEventVersion,
      [&](void* view, size_t) { initialize(view, reset, initiallySignaled); });
  OpenResult<Event> result;
  result.error = error;
  if (error) return result;
  result.object = Event(std::move(section));
  result.existed = existed;
  return result;
}

OpenResult<Event> Event::createOrOpen(std::u16string_view name, EventReset reset, bool initiallySignaled) {
  return open(name, true, reset, initiallySignaled);
}

OpenResult<Event> Event::openExisting(std::u16string_view name) {
  return open(name, false, EventReset::Manual, false);
}

Event Event::createUnnamed(EventReset reset, bool initiallySignaled) {
  Event event;
  event.local_ = std::make_unique<State>();
  initialize(event.local_.get(), reset, initiallySignaled);
  event.state_ = event.local_.get();
  return event;
}

void Event::close() noexcept {
  state_ = nullptr;
  local_.reset();
  section_.close();
}

uint32_t Event::set() {
  if (!state_) return error::kInvalidHandle;
  // The exchange and the load of `waiters` pair with the increment and the
  // load of `signaled` in wait(): one side always sees the other, so no
  // waiter sleeps through a set.
  if (atomic(state_->signaled).exchange(1) == 0 && atomic(state_->waiters).load() != 0)
    detail::futexWakeAll(&state_->signaled, local_ ? FutexScope::Private : FutexScope::Shared);
  return error::kSuccess;
}

uint32_t Event::reset() {
  if (!state_) return error::kInvalidHandle;
  atomic(state_->signaled).store(0);
  return error::kSuccess;
}

WaitStatus Event::wait(uint32_t timeoutMs) {
  if (!state_) return failed(error::kInvalidHandle);
  if (tryTake(*state_)) return WaitStatus{WaitResult::Signaled};
  if (timeoutMs == 0) return WaitStatus{WaitResult::Timeout};

  const Deadline deadline = Deadline::after(timeoutMs);
  const FutexScope scope = local_ ? FutexScope::Private : FutexScope::Shared;
  auto waiters = atomic(state_->waiters);
  for (;;) {
    waiters.fetch_add(1);
    int rc = EAGAIN;
    if (atomic(state_->signaled).load() == 0) rc = detail::futexWait(&state_->signaled, 0, deadline.time(), scope);
    waiters.fetch_sub(1);
    if (tryTake(*state_)) return WaitStatus{WaitResult::Signaled};
    if (!retryable(rc)) return failed(fromErrno(rc));
    if (rc == ETIMEDOUT || deadline.passed()) return WaitStatus{WaitResult::Timeout};
  }
}

WaitStatus waitAny(std::span<Event* const> events, uint32_t timeoutMs) {
  if (events.empty() || events.size() > kMaxWaitObjects) return failed(error::kInvalidParameter);
  for (Event* event : events)
    if (!event || !event->state_) return failed(error::kInvalidHandle);

  const Deadline deadline = Deadline::after(timeoutMs);
  std::vector<detail::FutexWatch> watches;
  watches.reserve(events.size());
  for (Event* event : events)
    watches.push_back({&event->state_->signaled, 0, event->local_ ? FutexScope::Private : FutexScope::Shared});

  for (;;) {
    for (uint32_t i = 0; i < events.size(); ++i)
      if (tryTake(*events[i]->state_)) return WaitStatus{WaitResult::Signaled, i};
    if (timeoutMs == 0 || deadline.passed()) return WaitStatus{WaitResult::Timeout};

    for (Event* event : events) atomic(event->state_->waiters).fetch_add(1);
    // The kernel compares every word with 0 before sleeping, so a set since
    // the scan above ends the wait at once.
    int rc = detail::futexWaitAny(watches, deadline.time());
    for (Event* event : events) atomic(event->state_->waiters).fetch_sub(1);
    if (!retryable(rc)) return failed(fromErrno(rc));
  }
}

}  // namespace kvx::platform
