// Transmitting: KVXTransmitBufferEx and KVXTransmitBuffer. Each selected
// connection frames the text by its own EOM method.
#include <string_view>

#include "connection_table.h"
#include "eom_framing.h"
#include "kvx/devapi.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/text.h"

namespace kvx::devapi {

namespace {

// Connections of other kinds, such as kOriginLabel, are passed over by the transmit loop and leave
// its result as it was.
bool canSend(const ConnectionRecord& record) {
  return record.kind() == kOriginSerial || record.kind() == kOriginIrda || record.kind() == kOriginTcpip;
}

EomSetting eomOf(ConnectionRecord& record) {
  // The lock makes the three values one consistent set. It is released before the write, so a slow
  // send doesn't hold up a receive that needs stateLock.
  std::lock_guard state(record.stateLock);
  return EomSetting{record.input.eomMethod, record.input.eom1, record.input.eom2};
}

uint32_t sendOn(ConnectionRecord& record, std::u16string_view text) {
  FramedMessage framed;
  // A framing failure goes back to the caller with its own code, before a byte is sent.
  const uint32_t framing = frameMessage(text, eomOf(record), &framed);
  if (framing != status::devapi::kSuccess) return framing;
  if (record.kind() == kOriginSerial)
    return record.port.write(framed.bytes.data(), framed.length) == 0 ? status::devapi::kSuccess
                                                                       : status::devapi::kFailed;
  const uint32_t error = record.socket.sendAll(framed.bytes.data(), framed.length, /*doNotRoute=*/true);
  if (error == 0) return status::devapi::kSuccess;
  // A reset keeps a code of its own so the caller can tell a lost connection; other socket errors
  // become kFailed, as serial write errors do.
  return error == platform::error::kWsaConnectionReset ? status::devapi::kConnectionReset : status::devapi::kFailed;
}

}  // namespace

}  // namespace kvx::devapi

using namespace kvx::devapi;

// The return value is that of the last connection tried, and stays kFailed when none of the
// selected ones can send. The unnamed last parameter, the timeout, has no effect.
uint32_t KVXTransmitBufferEx(uint32_t connIds, const char16_t* text, uint32_t length, int32_t) {
  ConnectionTable& table = connectionTable();
  if (table.empty()) return kvx::status::devapi::kFailed;
  if (text == nullptr && length > 0) return kvx::status::devapi::kFailed;
  // A null text with length 0 counts as an empty message. The view takes the length as given, so
  // the text needs no terminator and may contain zero characters.
  const std::u16string_view message(text == nullptr ? u"" : text, length);
  uint32_t result = kvx::status::devapi::kFailed;
  for (const ConnectionPtr& record : table.select(connIds)) {
    if (canSend(*record)) result = sendOn(*record, message);
  }
  return result;
}

// Finds the connection by name and sends through its id, so the rules of KVXTransmitBufferEx
// apply. An empty table gives kBadMethodOrName here, but kFailed there.
uint32_t KVXTransmitBuffer(const char16_t* address, const char16_t* text, uint32_t length, int32_t timeout) {
  ConnectionTable& table = connectionTable();
  if (table.empty() || address == nullptr) return kvx::status::devapi::kBadMethodOrName;
  const ConnectionPtr record = table.findByName({address, kvx::platform::utf16Length(address)});
  if (!record) return kvx::status::devapi::kBadMethodOrName;
  return KVXTransmitBufferEx(record->id, text, length, timeout);
}
