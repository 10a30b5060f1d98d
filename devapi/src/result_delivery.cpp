/*
 * Passes one receive's outcome to the window last stored by arming, or to the synchronous caller
 * when that window is null.
 */
#include "result_delivery.h"

#include "kvx/devapi.h"
#include "sync_handover.h"
#include "window_delivery.h"

namespace kvx::devapi {

void deliverResult(const ConnectionPtr& record, const ReceiveOutcome& outcome) {
  const bool success = outcome.kind == ReceiveOutcome::Kind::Message;
  if (platform::HWND window = record->window.load()) {
    sendInputMessage(window, *record, success, outcome.detail);
  } else {
    SyncHandover::instance().deliver(record, success, outcome.detail);
  }
}

}  // namespace kvx::devapi
