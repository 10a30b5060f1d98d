// One waiting call on a screen item: the application thread blocks in
// wait(); the UI thread ends it with finish() when a report is accepted,
// or abandon()s it when the item goes away.
//
// Nothing of the caller's memory is written from the UI thread: the field
// text, the list selection, the key and the delivering connection travel
// in the Outcome, and the caller copies them out after wait() returns.
// After wait() returns, the wait is closed and later reports are ignored.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class QEventLoop;

namespace kvx::devapi::screen {

struct WaitOutcome {
  uint32_t code = 0;
  std::u16string text;      // a field's text at the accepted key
  int32_t selection = -1;   // a list's selected line at the accepted key
  uint32_t virtualKey = 0;  // the key reader's key
  uint32_t connectionId = 0;  // a field's last delivering connection, 0 for none
};

class ScreenWait {
public:
  // UI thread. Ends the wait with `outcome` unless it has ended already;
  // the connection ID recorded meanwhile is kept. True when it ended now.
  bool finish(WaitOutcome outcome);
  // UI thread: the item is going; the wait ends with `code`.
  void abandon(uint32_t code);
  // UI thread: a connection delivered into the field while waiting.
  void recordConnection(uint32_t connectionId);
  bool open() const;

  // The waiting thread: blocks up to timeoutMs (0xFFFFFFFF: no limit),
  // running the UI thread's events meanwhile when called on it. On a
  // timeout the code is `timedOutCode`.
  WaitOutcome wait(uint32_t timeoutMs, uint32_t timedOutCode);

private:
  void endLocked();

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  WaitOutcome outcome_;
  QEventLoop* loop_ = nullptr;  // the running local loop when waiting on the UI thread
};

}  // namespace kvx::devapi::screen
