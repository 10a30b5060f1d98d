// Helpers for the SNMP target's tests: a caller's UDP socket, requests and
// responses built with the library, and a scripted stand-in agent that
// answers each request it receives with datagrams made from its request id.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "kvx/platform/udp_socket.h"
#include "kvx/snmp/message.h"
#include "snmp_test_util.h"
#include "udp_endpoint.h"

namespace kvx::test {

// The address in network order of a dotted text.
inline uint32_t ipv4(const char* dotted) { return kvx::platform::parseDottedQuad(dotted); }

// A UDP socket of the caller's, bound to 127.0.0.1 so that its port is known.
class CallerSocket {
public:
  CallerSocket() {
    EXPECT_EQ(kvx::platform::udpOpen(&handle_), 0u);
    EXPECT_EQ(kvx::platform::udpBind(handle_, ipv4("127.0.0.1"), 0), 0u);
  }
  ~CallerSocket() { kvx::platform::udpClose(handle_); }
  CallerSocket(const CallerSocket&) = delete;
  CallerSocket& operator=(const CallerSocket&) = delete;

  unsigned int handle() const { return static_cast<unsigned int>(handle_); }
  uint16_t port() const { return kvx::platform::udpLocalPort(handle_); }

private:
  int handle_ = -1;
};

// A request of the given PDU type with one binding of the OID to null.
inline std::unique_ptr<kvx_SnmpMsg> request(unsigned char type, const char16_t* community, const char16_t* oid) {
  auto message = std::make_unique<kvx_SnmpMsg>();
  message->setContext(new kvx_SnmpCommunityContext(community));
  auto* binding = new kvx_SnmpVarBind(new kvx_SnmpOID(oid));
  binding->bindNull();
  message->addVarBind(binding);
  message->getPDU()->setType(type);
  return message;
}

// The encoded GetResponse with the request id, an error status and one
// binding of sysDescr to text.
inline Bytes response(int32_t id, uint32_t errorStatus, const char* text) {
  kvx_SnmpMsg message;
  message.setContext(new kvx_SnmpCommunityContext(u"public"));
  auto* binding = new kvx_SnmpVarBind(new kvx_SnmpOID(u"1.3.6.1.2.1.1.1.0"));
  binding->bindOctStr(reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
  message.addVarBind(binding);
  auto* pdu = static_cast<kvx_SnmpRRPDU*>(message.getPDU());
  pdu->setType(kvx::snmp::kPduGetResponse);
  pdu->setRRID(static_cast<uint32_t>(id));
  pdu->setErrStat(errorStatus);
  return encode(message);
}

// The request id of a datagram the target sent, or -1 when it does not decode.
inline int32_t requestIdOf(const Bytes& datagram) {
  try {
    auto message = decode(datagram);
    auto* pdu = dynamic_cast<kvx_SnmpRRPDU*>(message->getPDU());
    return pdu ? static_cast<int32_t>(pdu->getRRID()) : -1;
  } catch (const kvx::StatusException&) {
    return -1;
  }
}

// Answers the first request that arrives at endpoint with what script makes
// of it (each datagram sent back to the requester in order), on its own
// thread; the requests it saw are kept.
class ScriptedAgent {
public:
  using Script = std::function<void(UdpEndpoint& endpoint, const Bytes& request)>;

  ScriptedAgent(UdpEndpoint& endpoint, Script script)
      : thread_([this, &endpoint, script = std::move(script)] {
          auto datagram = endpoint.receive(std::chrono::seconds(5));
          if (!datagram) return;
          requests_.push_back(*datagram);
          script(endpoint, *datagram);
        }) {}
  ~ScriptedAgent() { join(); }

  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Valid after join().
  const std::vector<Bytes>& requests() const { return requests_; }

private:
  std::vector<Bytes> requests_;
  std::thread thread_;
};

}  // namespace kvx::test
