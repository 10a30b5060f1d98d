// Running messages that other threads sent to this one.
#pragma once

#include <mutex>

#include "thread_queue.h"

namespace kvx::platform::detail {

// Takes the oldest message sent to `queue` (the calling thread's), runs its
// window's procedure with `lock` released and hands the result back. False
// when none was waiting. `lock` holds queue.mutex on entry and on return.
bool runOneSentLocked(ThreadQueue& queue, std::unique_lock<std::mutex>& lock);

}  // namespace kvx::platform::detail
