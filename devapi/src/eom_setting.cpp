// Setting the EOM method: KVXSetEOMEx and KVXSetEom. A change empties the
// connection's raw buffer, so it is refused while part of a framed message
// is buffered; the record's state lock keeps it from landing in the middle
// of a parse on the receive thread.
#include "connection_table.h"
#include "kvx/devapi.h"

namespace kvx::devapi {

namespace {

bool validMethod(int32_t method) { return method >= kEomNone && method <= kEomLengthHighFirst; }

// Applies the method to one connection; kSuccess, or kFailed when it has
// bytes of a framed message buffered.
uint32_t setOn(ConnectionRecord& record, int32_t method, uint8_t eom1, uint8_t eom2) {
  std::lock_guard state(record.stateLock);
  InputRecord& input = record.input;
  if (input.eomMethod != kEomNone && input.rawCount > 0) return status::devapi::kFailed;
  input.eomMethod = static_cast<uint32_t>(method);
  input.rawConsumed = 0;
  input.rawCount = 0;
  input.bufferedMessages = 0;
  if (method == kEomNone) {
    input.eom1 = input.eom2 = 0;
  } else if (method == kEomOneCharacter) {
    input.eom1 = eom1;
    input.eom2 = 0;
  } else if (method == kEomTwoCharacters) {
    input.eom1 = eom1;
    input.eom2 = eom2;
  }
  return status::devapi::kSuccess;
}

}  // namespace

}  // namespace kvx::devapi

using namespace kvx::devapi;

uint32_t KVXSetEOMEx(int32_t method, char16_t eom1, char16_t eom2, uint32_t connIds) {
  if (!validMethod(method)) return kvx::status::devapi::kBadMethodOrName;
  ConnectionTable& table = connectionTable();
  if (table.empty()) return kvx::status::devapi::kFailed;
  for (const ConnectionPtr& record : table.select(connIds)) {
    if (record->kind() == kOriginLabel) return kvx::status::devapi::kFailed;
    const uint32_t result =
        setOn(*record, method, static_cast<uint8_t>(eom1 & 0xFF), static_cast<uint8_t>(eom2 & 0xFF));
    if (result != kvx::status::devapi::kSuccess) return result;
  }
  return kvx::status::devapi::kSuccess;
}

uint32_t KVXSetEom(int32_t method, char16_t eom1, char16_t eom2) {
  if (!validMethod(method)) return kvx::status::devapi::kBadMethodOrName;
  ConnectionTable& table = connectionTable();
  if (table.empty()) return kvx::status::devapi::kFailed;
  const uint32_t tcpip = table.maskOfKind(kOriginTcpip);
  if (tcpip == 0) return kvx::status::devapi::kSuccess;
  return KVXSetEOMEx(method, eom1, eom2, tcpip);
}
