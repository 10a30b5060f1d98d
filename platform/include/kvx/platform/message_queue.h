// Message queues: one per thread, created the first time the thread needs
// one (creating a window, sending across threads, reading its queue, setting
// a timer, asking for its descriptor).
//
// Posting queues a message and returns; the owner thread reads it with
// getMessage/peekMessage and hands it to the window with dispatchMessage.
// Sending runs the window procedure and returns its result: on the owner
// thread directly, from any other thread by handing the message to the
// owner and blocking until the owner has run the procedure. A blocked sender
// still runs messages sent *to it*, so two threads sending to each other do
// not deadlock. A send whose window is destroyed, or whose owner thread
// ends, before the procedure ran returns 0 with error 1400 instead of
// waiting for ever. A send to a live thread that never reads its queue does
// wait for ever, as it would anywhere.
//
// Order of delivery on a thread: messages sent to it (run inside
// getMessage/peekMessage, never returned to the caller), then posted
// messages in posting order, then WM_QUIT once posted, then WM_TIMER of due
// timers. Sent messages are run whatever the reading filter.
//
// An outside event loop pumps a thread's queue by watching
// messageQueueDescriptor(): it is readable while the queue holds anything to
// deliver (a sent or posted message, a quit, a due timer); the loop then
// calls peekMessage(PM_REMOVE) and dispatches until it returns false.
//
// When a thread ends, its windows are destroyed on it, its queued messages
// dropped and threads still sending to it released.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"
#include "kvx/platform/window.h"
#include "kvx/platform/window_types.h"

namespace kvx::platform {

struct MSG {
  HWND hwnd = nullptr;  // nullptr for a thread message
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;  // tickCount() when queued
};

// peekMessage flags.
inline constexpr uint32_t PM_NOREMOVE = 0x0000;
inline constexpr uint32_t PM_REMOVE = 0x0001;

// Reading filter meaning "thread messages only" (hwnd nullptr).
inline const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// Largest number of posted messages a queue holds; posting to a full queue
// fails with 1816 rather than letting a stalled thread eat the memory.
inline constexpr size_t kPostedMessageLimit = 10000;

// Queues a message for `window`'s owner thread. With nullptr, queues a
// thread message for the calling thread. 1400: dead window; 1816: full.
[[nodiscard]] KVX_EXPORT bool postMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                            uint32_t* error = nullptr);

// Queues a thread message (hwnd nullptr) for thread `threadId`; 1444 when
// that thread has no queue or has ended.
[[nodiscard]] KVX_EXPORT bool postThreadMessage(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam,
                                  uint32_t* error = nullptr);

// Asks the calling thread's reading loop to end: a WM_QUIT with wParam
// `exitCode` is delivered once no posted message is left.
KVX_EXPORT void postQuitMessage(int exitCode);

// Runs `window`'s procedure with the message and returns its result (see
// the header comment for other threads). 0 with 1400 for a dead window.
KVX_EXPORT LRESULT sendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                               uint32_t* error = nullptr);

// Waits for the next message that matches the filter and takes it off the
// queue. `window`: nullptr for any message of the thread,
// kThreadMessagesOnly for thread messages, else that window's (which must
// be the calling thread's). `firstMessage`..`lastMessage` limits the
// message number (both 0: any); WM_QUIT passes every filter. Returns 1,
// 0 for WM_QUIT, -1 for a bad filter window (error 1400) or no `msg`.
KVX_EXPORT int getMessage(MSG* msg, HWND window, uint32_t firstMessage, uint32_t lastMessage,
                          uint32_t* error = nullptr);

// As getMessage without waiting: false when nothing matches (or on a bad
// filter window). PM_NOREMOVE leaves the message queued.
KVX_EXPORT bool peekMessage(MSG* msg, HWND window, uint32_t firstMessage, uint32_t lastMessage,
                            uint32_t removeFlags, uint32_t* error = nullptr);

// Runs the procedure of the message's window, which must belong to the
// calling thread, and returns its result; thread messages and dead or
// foreign windows are not dispatched (0).
KVX_EXPORT LRESULT dispatchMessage(const MSG* msg);

// Keyboard translation; this runtime has no keyboard messages of its own,
// so nothing is ever translated: always false, as for any other message.
KVX_EXPORT bool translateMessage(const MSG* msg);

// Starts or restarts a timer that makes WM_TIMER (wParam: the timer id)
// due every `intervalMs` (at least 10). With a window (the calling
// thread's, else 5), the timer is (window, id) and the result is `id` (1
// for id 0); without one it is a thread timer: an `id` naming one of the
// calling thread's thread timers restarts that timer, any other makes a
// new timer with a fresh id; the result is the timer's id. A timer's WM_TIMER is queued at most once at a time. 0 on
// failure.
[[nodiscard]] KVX_EXPORT uintptr_t setTimer(HWND window, uintptr_t id, uint32_t intervalMs, uint32_t* error = nullptr);
// Stops a timer and drops its due WM_TIMER. False when there is none.
KVX_EXPORT bool killTimer(HWND window, uintptr_t id, uint32_t* error = nullptr);

// The calling thread's wake-up descriptor (see the header comment): only
// for poll/select/epoll, never read, written or closed. -1 with an error
// when the queue cannot be made.
KVX_EXPORT int messageQueueDescriptor(uint32_t* error = nullptr);

}  // namespace kvx::platform
