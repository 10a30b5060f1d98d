// Threads of the runtime.
//
// Priorities are those of the original platform, 0 (highest) to 7
// (lowest), 3 being normal. They are a request, not a promise: each is
// mapped to a nice value around the process's own, and a change the system
// refuses (raising priority usually needs privileges) is left out quietly.
//
// A Thread is a move-only handle that owns the running thread: destroying
// it waits for the thread to end, unless it was detached.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <pthread.h>

#include "kvx/platform/export.h"

namespace kvx::platform {

namespace detail {
struct ThreadControl;
}

inline constexpr int kThreadPriorityHighest = 0;
inline constexpr int kThreadPriorityNormal = 3;
inline constexpr int kThreadPriorityLowest = 7;

// The calling thread's system-wide id, as a 32-bit number.
KVX_EXPORT uint32_t currentThreadId();

// Applies `priority` (0..7) to the calling thread; false when the system
// refused or the value is out of range.
KVX_EXPORT bool setCurrentThreadPriority(int priority);

class KVX_EXPORT Thread {
public:
  // Runs `body` on a new thread at `priority`. On failure (or an empty
  // `body`) the result is an empty Thread and `*error` (when given) the
  // platform error number.
  static Thread start(std::function<void()> body, int priority = kThreadPriorityNormal,
                      uint32_t* error = nullptr);

  Thread() noexcept;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  ~Thread();

  // Waits up to `timeoutMs` (kInfinite: no limit, 0: just look) for the
  // thread to end. True when it has ended; the handle is then empty.
  [[nodiscard]] bool join(uint32_t timeoutMs);
  // Lets the thread run on its own; the handle becomes empty.
  void detach();

  // Best-effort, as for setCurrentThreadPriority; false when not applied.
  bool setPriority(int priority);
  // The priority last asked for.
  int priority() const;
  // The thread's system-wide id (also valid after it ended, until joined).
  uint32_t id() const;

  explicit operator bool() const { return control_ != nullptr; }

private:
  pthread_t handle_{};
  std::shared_ptr<detail::ThreadControl> control_;
};

}  // namespace kvx::platform
