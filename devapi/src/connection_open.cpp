// Opening connections: take the lowest free ID, open by origin, and keep
// the record only when the open succeeded.
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "connection_table.h"
#include "kvx/devapi.h"
#include "kvx/platform/text.h"
#include "origins.h"

namespace kvx::devapi {

namespace {

// A null pointer becomes an empty view, so callers may omit arguments their origin does not use.
// The view borrows the caller's text and is valid only as long as that text is.
std::u16string_view viewOf(const char16_t* text) {
  return text == nullptr ? std::u16string_view{} : std::u16string_view(text, platform::utf16Length(text));
}

// The description shown to applications, as "TCPIP,10.0.0.2,9100"; cut to
// the field's 79 characters.
void writeDescription(InputRecord& input, uint32_t origin, const OpenRequest& request) {
  std::u16string text;
  const std::u16string port = platform::utf8ToUtf16(std::to_string(request.portId));
  switch (origin) {
    case kOriginLabel: text = u"LABEL," + std::u16string(request.address); break;
    case kOriginSerial: text = u"SERIAL," + std::u16string(request.address); break;
    case kOriginIrda:
      text = u"IRDA," + std::u16string(request.address) + u"," + std::u16string(request.serviceName);
      break;
    case kOriginTcpip: text = u"TCPIP," + std::u16string(request.address) + u"," + port; break;
    case kOriginUdpPlus: text = u"UDP+," + std::u16string(request.address) + u"," + port; break;
    default: break;
  }
  // One place is kept for the terminator, which copy does not write: a text of 85 characters keeps
  // its first 79 and the zero goes to index 79.
  const size_t length = std::min(text.size(), kDescriptionCharacters - 1);
  text.copy(input.description, length);
  input.description[length] = 0;
}

uint32_t openByOrigin(uint32_t origin, ConnectionRecord& record, const OpenRequest& request) {
  // Names are kept whole: a connection found by a cut name would answer to
  // a name nobody gave it.
  const bool named = origin == kOriginLabel || origin == kOriginSerial || origin == kOriginIrda ||
                     origin == kOriginTcpip;
  // The length is checked before anything is opened; an address of exactly the limit still passes.
  // UDP+ is exempt.
  if (named && request.address.size() > kMaxAddressCharacters) return status::devapi::kFailed;
  switch (origin) {
    case kOriginLabel: return openLabel(record, request);
    case kOriginSerial: return openSerial(record, request);
    case kOriginIrda: return openIrda(record, request);
    case kOriginTcpip: return openTcpip(record, request);
    case kOriginUdpPlus: return status::devapi::kSuccess;  // an ID, nothing opened
    default: return status::devapi::kUnknownOrigin;
  }
}

// Either of the top two bits is enough, so 0x40000000 counts just as 0x80000000 and 0xC0000000 do;
// other nonzero values pass as success.
bool failedOrWarning(uint32_t status) { return (status & 0xC0000000u) != 0; }

}  // namespace

}  // namespace kvx::devapi

using namespace kvx::devapi;

uint32_t KVXOpenConnectionEx(uint32_t origin, const char16_t* address, int32_t portId,
                             const char16_t* irdaServerName, uint32_t* connId) {
  ConnectionTable& table = connectionTable();
  table.makeReady();
  // Origin none only readies the table: no ID is taken and connId is left unwritten.
  if (origin == kOriginNone) return kvx::status::devapi::kSuccess;

  ConnectionPtr record;
  try {
    record = std::make_shared<ConnectionRecord>();
  } catch (const std::bad_alloc&) {
    return kvx::status::devapi::kOutOfMemory;
  }
  // The ID is not reserved until the table's add, so an open that fails gives nothing back and the
  // next one is offered the same ID.
  record->id = table.lowestFreeId();
  if (record->id == 0) return kvx::status::devapi::kTableFull;

  const OpenRequest request{viewOf(address), portId, viewOf(irdaServerName)};
  writeDescription(record->input, origin, request);
  const uint32_t result = openByOrigin(origin, *record, request);
  // Returning here drops the only reference the table would have received, and connId keeps its
  // old value.
  if (failedOrWarning(result)) return result;

  // The ID must be read before the move below empties the pointer. A null connId is accepted.
  if (connId != nullptr) *connId = record->id;
  table.add(std::move(record));
  return result;
}

uint32_t KVXOpenConnection(uint32_t origin, const char16_t* address, int32_t portId,
                           const char16_t* irdaServerName) {
  // The caller never learns the ID, but the connection is still entered in the table and closing
  // all connections reaches it.
  uint32_t discarded = 0;
  return KVXOpenConnectionEx(origin, address, portId, irdaServerName, &discarded);
}
