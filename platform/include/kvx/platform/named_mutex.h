// Named mutexes shared between processes.
//
// The thread that owns the mutex may take it again; it is free once released
// as often as taken. When the owner dies (its thread ends, or its process
// exits or is killed) while holding it, the next waiter gets
// WaitResult::Abandoned and owns the mutex, which then works as usual. Only
// the owner may release it; anyone else gets error 288.
//
// A waiter notices a dead owner within 50 ms. A mere try (timeout 0) sees
// the end of a thread of its own process at once, and that of a thread of
// another process once the kernel has removed it: a killed process's main
// thread stays until its parent reaps it, and until then only waits with a
// timeout see it gone. All processes that share a mutex must share one pid
// namespace, since the owner is named by its ids.
//
// The mutex lives as long as any process holds a handle (see SharedSection
// for lifetime, names and permissions); a create after its last holder is
// gone makes a new, free mutex. Closing a handle does not release the
// mutex: like every owner that goes away, a closing owner thread leaves it
// owned until it releases it or ends.
//
// A NamedMutex is a move-only handle; one handle may be used from many
// threads at once, but not while it is being closed or moved.
#pragma once

#include <cstdint>
#include <string_view>

#include "kvx/platform/export.h"
#include "kvx/platform/open_result.h"
#include "kvx/platform/shared_section.h"
#include "kvx/platform/wait_result.h"

namespace kvx::platform {

namespace detail {
struct MutexState;
}

class KVX_EXPORT NamedMutex {
public:
  // Opens the live mutex `name` or creates it, not owned.
  static OpenResult<NamedMutex> createOrOpen(std::u16string_view name);
  // Opens the live mutex `name`; error 2 when there is none.
  static OpenResult<NamedMutex> openExisting(std::u16string_view name);

  NamedMutex() noexcept = default;
  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  ~NamedMutex() { close(); }

  // Takes the mutex, waiting up to `timeoutMs` (kInfinite: no limit,
  // 0: just try). Signaled or Abandoned mean the caller owns it.
  WaitStatus wait(uint32_t timeoutMs);
  // Gives up one level of ownership: 0, or 288 when the caller is not the
  // owner, or 6 on an empty handle.
  [[nodiscard]] uint32_t release();

  void close() noexcept;
  explicit operator bool() const { return state_ != nullptr; }

private:
  using State = detail::MutexState;

  explicit NamedMutex(SharedSection section);
  static OpenResult<NamedMutex> open(std::u16string_view name, bool createIfMissing);

  SharedSection section_;
  State* state_ = nullptr;
};

}  // namespace kvx::platform
