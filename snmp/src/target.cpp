#include "kvx/snmp/target.h"

#include <atomic>
#include <cstring>

#include "agent_port.h"
#include "ber/ber_codec.h"
#include "datagram.h"
#include "kvx/log_exception.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/status_exception.h"
#include "kvx/snmp/compress_encrypt.h"
#include "kvx/snmp/status.h"
#include "library_key.h"

const int ERR_OK = kvx_SnmpTarget::ERR_OK;

namespace {

constexpr unsigned char kSequenceTag = 0x30;

// The request id of a request or response PDU; other PDUs carry none.
bool requestIdOf(const kvx_SnmpMsg& message, int32_t* id) {
  auto* pdu = dynamic_cast<const kvx_SnmpRRPDU*>(message.getPDU());
  if (!pdu) return false;
  *id = static_cast<int32_t>(pdu->getRRID());
  return true;
}

// Replaces length bytes in place with their scrambled (or unscrambled: the
// transformation is its own inverse) form.
void scrambleInPlace(unsigned char* data, int length, bool decrypt) {
  kvx_buffer key = kvx::snmp::libraryKey();
  std::unique_ptr<kvx_buffer> result(
      decrypt ? kvx_CompressEncrypt::decrypt(data, length, &key, kvx_CompressEncrypt::StreamScramble)
              : kvx_CompressEncrypt::encrypt(data, length, &key, kvx_CompressEncrypt::StreamScramble));
  if (result && result->getLength() == length) std::memcpy(data, result->toByteArray(), static_cast<size_t>(length));
}

// Clears the flag that its owner set, however the call ends, so that a
// failure escaping it (a receive error) leaves the target usable.
class PendingScope {
public:
  explicit PendingScope(std::atomic<bool>& flag) : flag_(flag) {}
  ~PendingScope() { flag_.store(false); }
  PendingScope(const PendingScope&) = delete;
  PendingScope& operator=(const PendingScope&) = delete;

private:
  std::atomic<bool>& flag_;
};

// The reply in a received datagram, unscrambled when it does not start as
// BER; null when there is none to read. A datagram that does not decode is
// logged and dropped, and an empty one, which holds nothing at all, is
// dropped without a word: neither may end the wait for the real reply.
std::unique_ptr<kvx_SnmpMsg> decodeReply(kvx::snmp::kvx_DatagramPacket& packet) {
  if (packet.getLength() == 0) return nullptr;
  if (packet.getData()[0] != kSequenceTag) scrambleInPlace(packet.getData(), packet.getLength(), true);
  try {
    return std::unique_ptr<kvx_SnmpMsg>(kvx::snmp::ber::decodeMessage(packet.getData(), packet.getLength()));
  } catch (const kvx::StatusException& failure) {
    uint32_t code = 0;
    KVXLogException(failure, &code);
    kvx::platform::debugOutput("Decode error\n\r");
    return nullptr;
  }
}

}  // namespace

kvx_SnmpTarget::kvx_SnmpTarget(kvx_String host) : kvx_SnmpTarget(host, kvx::snmp::agentPortSetting()) {}

kvx_SnmpTarget::kvx_SnmpTarget(kvx_String host, uint32_t port)
    : lastRequestId_(-1),
      host_(kvx_InetAddress::getByName(host.getText())),
      port_(port),
      version_(0),
      scrambleReads_(false),
      scrambleWrites_(false),
      initialTimeout_(1000),
      retryCount_(3),
      status_(ERR_OK),
      encodedLength_(0),
      hostName_(host),
      trace_(false),
      pending_(false) {
  host_->setPort(port_);
}

kvx_SnmpTarget::~kvx_SnmpTarget() = default;

int kvx_SnmpTarget::getErrorStatus() const {
  if (response_) {
    auto* pdu = dynamic_cast<const kvx_SnmpRRPDU*>(response_->getPDU());
    return pdu ? static_cast<int>(pdu->getErrStat()) : ERR_OK;
  }
  return status_;
}

kvx_SnmpMsg* kvx_SnmpTarget::sendAndWait(const kvx_SnmpMsg& request, unsigned int socket) {
  // One exchange at a time: the check and the claim are one step, so two
  // threads calling at once cannot both get in.
  if (pending_.exchange(true)) {
    kvx::platform::debugOutput("SnmpResponsePendingException\n");
    kvx::raiseFatal(kvx::status::transport::kResponsePending);
  }
  PendingScope pending(pending_);
  const int32_t id = ++lastRequestId_;

  {
    std::unique_ptr<kvx_SnmpMsg> clone(request.clone());
    auto* pdu = dynamic_cast<kvx_SnmpRRPDU*>(clone->getPDU());
    if (pdu) pdu->setRRID(static_cast<uint32_t>(id));
    // The clone shares the request's bindings: detach them before it goes,
    // whatever the encoder does.
    struct Detach {
      kvx_SnmpMsg& message;
      ~Detach() {
        if (message.getPDU()) message.getPDU()->releaseList();
      }
    } detach{*clone};
    int length = 0;
    encodedRequest_.reset(kvx::snmp::ber::encodeMessage(*clone, &length));
    encodedLength_ = length;
    const unsigned char type = pdu ? pdu->getType() : 0;
    bool scramble = request.isEncryptionRequired() ||
                    (scrambleReads_ && (type == kvx::snmp::kPduGetRequest || type == kvx::snmp::kPduGetNextRequest)) ||
                    (scrambleWrites_ && type == kvx::snmp::kPduSetRequest);
    if (scramble && encodedRequest_) scrambleInPlace(encodedRequest_.get(), encodedLength_, false);
  }

  kvx_SnmpMsg* response = exchange(encodedRequest_.get(), encodedLength_, id, socket);
  if (!response && status_ == ERR_OK) status_ = ERR_TIMEOUT;
  response_.reset(response);
  return response;
}

kvx_SnmpMsg* kvx_SnmpTarget::exchange(const unsigned char* request, int length, int32_t id, unsigned int socket) {
  kvx::snmp::kvx_DatagramSocket datagrams(static_cast<int>(socket));
  int32_t timeout = initialTimeout_;
  for (int32_t attempt = 0; attempt <= retryCount_; ++attempt) {
    status_ = ERR_OK;
    try {
      datagrams.send(kvx::snmp::kvx_DatagramPacket(request, length, host_->clone()));
    } catch (const kvx::StatusException& failure) {
      uint32_t code = 0;
      KVXLogException(failure, &code);
      kvx::platform::debugOutput("Error sending packet, socket exception\n");
      status_ = ERR_SEND;
      return nullptr;
    }
    const uint32_t deadline = kvx::platform::tickCount() + static_cast<uint32_t>(timeout);
    int32_t remaining = timeout;
    do {
      std::unique_ptr<kvx::snmp::kvx_DatagramPacket> packet(
          datagrams.receive(static_cast<uint32_t>(remaining > 0 ? remaining : 0)));
      if (!packet) {
        if (trace_) kvx::platform::debugOutput("Timed out receiving from target\n");
        break;
      }
      std::unique_ptr<kvx_SnmpMsg> message = decodeReply(*packet);
      int32_t answered = 0;
      if (message && host_->equals(packet->getAddress()) && requestIdOf(*message, &answered) && answered == id) {
        return message.release();
      }
      remaining = static_cast<int32_t>(deadline - kvx::platform::tickCount());
    } while (remaining > 0);
    timeout *= 2;
  }
  return nullptr;
}
