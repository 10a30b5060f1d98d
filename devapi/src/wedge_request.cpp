/*
 * Reads and writes single cells of the wedge table through SNMP requests to the local agent. A
 * call first turns the device name into a row index, then runs one exchange, which opens a socket,
 * builds a request with one binding, sends it and waits. The calls differ in two functions they
 * pass down: bind gives the binding its value before the send, and interpret turns an arrived
 * response into a result code. No state is kept here between calls. Failures of the row lookup,
 * the socket, the target and the agent come back as status codes.
 */
#include "wedge_request.h"

#include <functional>
#include <string>

#include "kvx/devapi/status.h"
#include "kvx/devapi/wedge.h"
#include "kvx/devapi/wedge_community.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/text.h"
#include "kvx/platform/udp_socket.h"
#include "kvx/snmp/message.h"
#include "kvx/snmp/target.h"
#include "wedge_device_index.h"

namespace kvx::devapi {

namespace {

using status::devapi::kSuccess;

// The caller's view of an answer: the result so far, and the response when
// one arrived without a failure status (null otherwise).
using Interpret = std::function<uint32_t(const kvx_SnmpMsg& response)>;

// Appends the column and the row as decimal parts, so column 3 and index 1 give the prefix
// followed by ".3.1". Both go through uint32_t, so a part has no minus sign: an index of -1 would
// read 4294967295.
std::u16string instanceText(WedgeColumn column, int32_t index) {
  std::u16string text = kWedgeTablePrefix;
  for (const uint32_t part : {static_cast<uint32_t>(column), static_cast<uint32_t>(index)}) {
    text += u'.';
    for (char c : std::to_string(part)) text += static_cast<char16_t>(c);
  }
  return text;
}

// Closes the socket on whichever path exchange returns by. Copying is deleted because two copies
// would close the same handle twice.
class UdpHandle {
public:
  UdpHandle() = default;
  ~UdpHandle() {
    if (handle_ != platform::kInvalidUdpSocket) platform::udpClose(handle_);
  }
  UdpHandle(const UdpHandle&) = delete;
  UdpHandle& operator=(const UdpHandle&) = delete;
  // Call it once per object: a second open would overwrite the handle of the first, which the
  // destructor could then no longer close.
  [[nodiscard]] bool open() { return platform::udpOpen(&handle_) == 0; }
  int get() const { return handle_; }

private:
  int handle_ = platform::kInvalidUdpSocket;
};

// Steps 2 to 9 of a call for the row already found. bind gives the binding
// its value; interpret turns a response that arrived into the result.
uint32_t exchange(WedgeColumn column, int32_t index, unsigned char pduType,
                  const std::function<void(kvx_SnmpVarBind&)>& bind, const Interpret& interpret) {
  UdpHandle socket;
  if (!socket.open()) return status::devapi::kSocketCreateFailed;
  std::unique_ptr<kvx_SnmpTarget> target;
  try {
    // The constructor reports failure by throwing, which becomes a status code here. The pointer
    // is declared outside the try block because the send and the debug line below still need the
    // target.
    target = std::make_unique<kvx_SnmpTarget>(kvx_String(u"127.0.0.1"));
  } catch (const StatusException&) {
    return status::devapi::kTargetCreateFailed;
  }
  const std::u16string oid = instanceText(column, index);
  kvx_SnmpMsg request;
  auto* binding = new kvx_SnmpVarBind(new kvx_SnmpOID(oid.c_str()));
  bind(*binding);
  request.addVarBind(binding);
  const std::string community = writeCommunity();
  request.setContext(new kvx_SnmpCommunityContext(reinterpret_cast<const unsigned char*>(community.data()),
                                                  static_cast<int>(community.size())));
  request.getPDU()->setType(pduType);

  uint32_t result = 0;
  try {
    kvx_SnmpMsg* response = target->sendAndWait(request, static_cast<unsigned>(socket.get()));
    const uint32_t errorStatus = static_cast<uint32_t>(target->getErrorStatus());
    // The top two bits mark a status that ends the call unchanged. An agent's small error number,
    // such as 2, passes the mask, so interpret still sees the response that carried it.
    result = response && (errorStatus & 0xC0000000u) == 0 ? interpret(*response) : errorStatus;
    // setAnswered accepts any response, so without this step a set that the agent refused would be
    // reported as done. A get is not translated here; its result rests on the type of the value
    // that came back.
    if (response && pduType == kvx::snmp::kPduSetRequest && result == kSuccess && errorStatus != 0)
      result = status::devapi::agentError(errorStatus);
  } catch (const StatusException& failure) {
    result = failure.code();  // a receive failure of the target
  }
  // Only failures are logged, and the OID is converted to UTF-8 only when debug output is on.
  if (platform::debugOutputEnabled() && result != kSuccess)
    platform::debugOutputf("KVXWedge: %s %s on 127.0.0.1:%u: 0x%08X\n",
                           pduType == kvx::snmp::kPduSetRequest ? "set" : "get",
                           platform::utf16ToUtf8(oid).c_str(), target->getPort(), result);
  return result;
}

// The row of the device, then the exchange.
uint32_t call(const char16_t* device, WedgeColumn column, unsigned char pduType,
              const std::function<void(kvx_SnmpVarBind&)>& bind, const Interpret& interpret) {
  int32_t index = 0;
  // A failed lookup ends the call with the lookup's own code, before exchange opens its socket.
  if (const uint32_t found = lookUpDeviceIndex(device, &index); found != kSuccess) return found;
  return exchange(column, index, pduType, bind, interpret);
}

// Bindings are counted from 1, hence getVarBind(1) for the first. Null stands for a response
// without a PDU, without bindings or without a value, and callers have to test for it.
const kvx_SnmpVar* firstValue(const kvx_SnmpMsg& response) {
  const kvx_SnmpPDU* pdu = response.getPDU();
  if (!pdu || pdu->getVarBindCount() < 1) return nullptr;
  const kvx_SnmpVarBind* binding = pdu->getVarBind(1);
  return binding ? binding->getVar() : nullptr;
}

// For a set the arrival of a response is enough at this point; exchange checks the agent's error
// number afterwards.
uint32_t setAnswered(const kvx_SnmpMsg&) { return kSuccess; }

}  // namespace

uint32_t wedgeSetInteger(const char16_t* device, WedgeColumn column, int32_t value) {
  return call(device, column, kvx::snmp::kPduSetRequest, [&](kvx_SnmpVarBind& b) { b.bindInt32(value); },
              setAnswered);
}

// Does the lookup itself instead of using call, because the length check sits between lookup and
// exchange. An unknown device is therefore reported ahead of a text that is too long.
uint32_t wedgeSetText(const char16_t* device, WedgeColumn column, const char16_t* text) {
  int32_t index = 0;
  if (const uint32_t found = lookUpDeviceIndex(device, &index); found != kSuccess) return found;
  // A null text is written as an empty one. The limit below applies to the encoded bytes, not to
  // the UTF-16 characters passed in.
  const std::string bytes = platform::CodePage::ansi().encode(text ? std::u16string_view(text) : std::u16string_view());
  if (bytes.size() > kMaxWedgeTextBytes) return status::devapi::kWedgeTextTooLong;
  return exchange(
      column, index, kvx::snmp::kPduSetRequest,
      [&](kvx_SnmpVarBind& b) {
        b.bindOctStr(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
      },
      setAnswered);
}

uint32_t wedgeGetInteger(const char16_t* device, WedgeColumn column, int32_t* value) {
  if (!value) return status::devapi::kFailed;
  return call(device, column, kvx::snmp::kPduGetRequest, [](kvx_SnmpVarBind& b) { b.bindNull(); },
              [&](const kvx_SnmpMsg& response) {
                const kvx_SnmpVar* var = firstValue(response);
                // The type has to be checked before the cast below, which does no checking of its
                // own. On a mismatch the caller's value stays as it was.
                if (!var || var->getType() != kvx::snmp::kTypeInteger) return status::devapi::kFailed;
                *value = static_cast<const kvx_SnmpInt32*>(var)->getValue();
                return kSuccess;
              });
}

uint32_t wedgeGetText(const char16_t* device, WedgeColumn column, char16_t* text) {
  if (!text) return status::devapi::kFailed;
  return call(device, column, kvx::snmp::kPduGetRequest, [](kvx_SnmpVarBind& b) { b.bindNull(); },
              [&](const kvx_SnmpMsg& response) {
                const kvx_SnmpVar* var = firstValue(response);
                // A cell of another type fails here, before anything is written to the caller's
                // buffer.
                if (!var || var->getType() != kvx::snmp::kTypeOctetString) return status::devapi::kFailed;
                const auto* octets = static_cast<const kvx_SnmpOctStr*>(var);
                const platform::CodePage& page = platform::CodePage::ansi();
                const unsigned char* bytes = octets->data();
                uint32_t count = 0;
                // Up to the octet string's first zero byte, leaving room for
                // the terminator.
                while (count < octets->getLength() && count + 1 < kWedgeTextCharacters && bytes[count] != 0) {
                  // One byte gives one character, so the same count indexes both the octets and
                  // the text.
                  text[count] = page.toUnicode(bytes[count]);
                  ++count;
                }
                // Reached with count at most kWedgeTextCharacters - 1, so the terminator fits. An
                // empty octet string gives count 0, an empty text and success.
                text[count] = u'\0';
                return kSuccess;
              });
}

}  // namespace kvx::devapi
