// Arming receives: KVXReceiveInputEx and KVXReceiveInput.
#include <string_view>
#include <vector>

#include "connection_table.h"
#include "kvx/devapi.h"
#include "kvx/platform/text.h"
#include "kvx/platform/wait_result.h"
#include "receive_thread.h"
#include "sync_handover.h"

namespace kvx::devapi {

namespace {

// A synchronous caller waits half a second beyond the receive's own
// timeout, so a result delivered right at the timeout still reaches it.
constexpr uint32_t kSyncGraceMs = 500;

// One more receive on the connection: its thread's next turn, or a new
// thread whose first turn starts at once. False for a kind without one.
bool armOne(const ConnectionPtr& record, platform::HWND window, int32_t timeoutMs) {
  record->window.store(window);
  record->timeoutMs.store(timeoutMs);
  if (record->receiveThread) return record->receiveRequest.set() == 0;
  if (!hasReceiveThread(*record)) return false;
  return startReceiveThread(record);
}

uint32_t syncWaitMs(int32_t timeoutMs) {
  if (timeoutMs < 0) return platform::kInfinite;
  return static_cast<uint32_t>(timeoutMs) + kSyncGraceMs;
}

uint32_t armReceives(platform::HWND window, uint32_t connIds, int32_t timeoutMs, InputRecord* record) {
  if (window == nullptr) {
    if (record == nullptr) return status::devapi::kFailed;
    SyncHandover::instance().reset();
  }
  bool armed = false;
  for (const ConnectionPtr& connection : connectionTable().select(connIds)) {
    if (armOne(connection, window, timeoutMs)) armed = true;
  }
  if (!armed) return status::devapi::kFailed;
  if (window != nullptr) return status::devapi::kSuccess;
  return SyncHandover::instance().awaitResult(syncWaitMs(timeoutMs), record);
}

}  // namespace

}  // namespace kvx::devapi

using namespace kvx::devapi;

uint32_t KVXReceiveInputEx(kvx::platform::HWND window, uint32_t connIds, int32_t timeout, InputRecord* record) {
  if (connectionTable().empty()) return kvx::status::devapi::kPortOpenFailed;
  return armReceives(window, connIds, timeout, record);
}

uint32_t KVXReceiveInput(kvx::platform::HWND window, uint32_t count, const char16_t* const* names, int32_t timeout,
                         InputRecord* record) {
  ConnectionTable& table = connectionTable();
  if (table.empty()) return kvx::status::devapi::kNoConnectionsToReceive;
  std::vector<std::u16string_view> wanted;
  for (uint32_t i = 0; names != nullptr && i < count; ++i) {
    if (names[i] != nullptr) wanted.emplace_back(names[i], kvx::platform::utf16Length(names[i]));
  }
  return armReceives(window, table.maskOfNames(wanted), timeout, record);
}
