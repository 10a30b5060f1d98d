// The SNMP target against stand-in peers on the loopback: request ids,
// retries and their timeouts, which datagrams count as the response, the
// scrambling of requests and replies, failures, and host names.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "recorded_events.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/registry.h"
#include "kvx/snmp/compress_encrypt.h"
#include "kvx/snmp/host_address.h"
#include "kvx/snmp/status.h"
#include "kvx/snmp/target.h"
#include "private_snmpd.h"
#include "target_test_util.h"

namespace {

using namespace std::chrono_literals;
using kvx::test::adopt;
using kvx::test::Bytes;
using kvx::test::CallerSocket;
using kvx::test::raisedCode;
using kvx::test::requestIdOf;
using kvx::test::response;
using kvx::test::ScriptedAgent;
using kvx::test::UdpEndpoint;
namespace transport = kvx::status::transport;

constexpr const char16_t* kSysDescr = u"1.3.6.1.2.1.1.1.0";

std::unique_ptr<kvx_SnmpMsg> getSysDescr() { return kvx::test::request(kvx::snmp::kPduGetRequest, u"public", kSysDescr); }

// Every datagram that arrives within the wait.
std::vector<Bytes> drain(UdpEndpoint& endpoint, std::chrono::milliseconds wait = 50ms) {
  // The wait starts afresh with each datagram, so draining ends after the first quiet period of
  // that length, not at a fixed total time.
  std::vector<Bytes> all;
  while (auto datagram = endpoint.receive(wait)) all.push_back(*datagram);
  return all;
}

std::u16string firstValue(const kvx_SnmpMsg& message) {
  return adopt(message.getPDU()->getVarBind(1)->getVar()->toString());
}

// Serves both ways: tests use it to scramble a reply and to recover a scrambled request, relying
// on the transformation undoing itself when applied twice. The bytes are copied out before the
// library's buffer is freed.
Bytes scrambled(const Bytes& bytes) {
  kvx_buffer key(0);
  std::unique_ptr<kvx_buffer> out(kvx_CompressEncrypt::encrypt(bytes.data(), static_cast<int>(bytes.size()), &key,
                                                                kvx_CompressEncrypt::StreamScramble));
  return Bytes(out->toByteArray(), out->toByteArray() + out->getLength());
}

// --- a silent peer: retries, request ids and timeouts ------------------------

class SilentPeer : public ::testing::Test {
protected:
  // Bound but not answered from in these tests: requests queue in the socket until drain reads
  // them, and each call runs into its time-out.
  UdpEndpoint peer_;
  CallerSocket socket_;
};

TEST_F(SilentPeer, SendsOneDatagramPerAttemptWithTheCallsRequestId) {
  // The count is of retries after the first attempt. With 3 retries and a 5 ms start, four
  // datagrams go out and the waits are 5, 10, 20 and 40 ms.
  for (int retries : {0, 1, 3}) {
    SCOPED_TRACE(retries);
    // A new target for each retry count, so its ids start at 0 again and can be compared with
    // call.
    kvx_SnmpTarget target(kvx_String(u"127.0.0.1"), peer_.port());
    target.setRetryCount(retries);
    target.setInitialTimeout(5);
    auto request = getSysDescr();
    for (int32_t call = 0; call < 2; ++call) {
      EXPECT_EQ(target.sendAndWait(*request, socket_.handle()), nullptr);
      EXPECT_EQ(target.getErrorStatus(), kvx_SnmpTarget::ERR_TIMEOUT);
      // Emptied after each call, so that the count below covers the attempts of this call alone.
      std::vector<Bytes> sent = drain(peer_);
      ASSERT_EQ(sent.size(), static_cast<size_t>(retries + 1));
      // Retries repeat the id of their call; only the next sendAndWait moves on to the next id.
      for (const Bytes& datagram : sent) EXPECT_EQ(requestIdOf(datagram), call);
    }
  }
}

TEST_F(SilentPeer, LeavesTheRequestAsItWas) {
  kvx_SnmpTarget target(kvx_String(u"127.0.0.1"), peer_.port());
  target.setRetryCount(0);
  target.setInitialTimeout(5);
  auto request = getSysDescr();
  // An id of the caller's own, different from the 0 and 1 the two calls send. Comparing whole
  // encodings then shows that neither the id nor any other encoded field was left changed.
  static_cast<kvx_SnmpRRPDU*>(request->getPDU())->setRRID(4242);
  Bytes before = kvx::test::encode(*request);
  target.sendAndWait(*request, socket_.handle());
  target.sendAndWait(*request, socket_.handle());
  EXPECT_EQ(kvx::test::encode(*request), before);
}

TEST_F(SilentPeer, DoublesTheTimeoutOnEveryRetry) {
  kvx_SnmpTarget target(kvx_String(u"127.0.0.1"), peer_.port());
  // Three waits tell doubling from steady growth: 60 + 120 + 180 ms would be 360, below the bound
  // of 400, while doubling gives 420.
  target.setRetryCount(2);
  target.setInitialTimeout(60);
  auto request = getSysDescr();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(target.sendAndWait(*request, socket_.handle()), nullptr);
  auto elapsed = std::chrono::steady_clock::now() - start;
  // 60 + 120 + 240 ms; three equal waits would take 180.
  EXPECT_GE(elapsed, 400ms);
  // Generous, since a busy machine can stretch each wait; it only rules out a wait far beyond the
  // schedule.
  EXPECT_LT(elapsed, 5s);
}

TEST_F(SilentPeer, ScramblesARequestThatAsksForIt) {
  kvx_SnmpTarget target(kvx_String(u"127.0.0.1"), peer_.port());
  target.setRetryCount(0);
  target.setInitialTimeout(5);
  auto request = getSysDescr();
  request->setEncryptionRequired(true);
  target.sendAndWait(*request, socket_.handle());
  std::vector<Bytes> sent = drain(peer_);
  ASSERT_EQ(sent.size(), 1u);
  // As sent, the datagram does not decode, hence -1. Scrambling it once more restores the plain
  // request, whose id is 0 as for any first call.
  EXPECT_EQ(requestIdOf(sent[0]), -1);
  EXPECT_EQ(requestIdOf(scrambled(sent[0])), 0);
}

// --- a scripted peer: what counts as the response ------------------------------

class ScriptedPeer : public ::testing::Test {
protected:
  // One attempt with a wait long enough for every scripted datagram.
  std::unique_ptr<kvx_SnmpTarget> target(int timeoutMs = 3000) {
    auto made = std::make_unique<kvx_SnmpTarget>(kvx_String(u"127.0.0.1"), peer_.port());
    // ScriptedAgent answers only the first request it receives, so a single attempt keeps requests
    // and scripts matched one to one.
    made->setRetryCount(0);
    made->setInitialTimeout(timeoutMs);
    return made;
  }

  UdpEndpoint peer_;
  CallerSocket socket_;
};

TEST_F(ScriptedPeer, DropsRepliesWithAnotherRequestIdAndWaitsOn) {
  auto tested = target();
  auto request = getSysDescr();
  // Call 0 times out, so that call 1 is the one answered.
  tested->setInitialTimeout(5);
  tested->sendAndWait(*request, socket_.handle());
  // Removes the request of call 0 from the peer's queue; otherwise the agent would take it as its
  // first request and answer with id 0.
  drain(peer_);
  tested->setInitialTimeout(3000);
  ScriptedAgent agent(peer_, [](UdpEndpoint& endpoint, const Bytes& asked) {
    int32_t id = requestIdOf(asked);
    // Here id is 1, so the stale reply carries 0, the id of the call that timed out, and the
    // unasked one carries 8. Both have error status 5, which would show in getErrorStatus if
    // either were accepted.
    endpoint.reply(response(id - 1, 5, "stale"));
    endpoint.reply(response(id + 7, 5, "unasked"));
    endpoint.reply(response(id, 0, "the answer"));
  });
  kvx_SnmpMsg* answer = tested->sendAndWait(*request, socket_.handle());
  agent.join();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(static_cast<kvx_SnmpRRPDU*>(answer->getPDU())->getRRID(), 1u);
  EXPECT_EQ(firstValue(*answer), u"the answer");
  EXPECT_EQ(tested->getErrorStatus(), kvx_SnmpTarget::ERR_OK);
}

TEST_F(ScriptedPeer, DropsRepliesFromAnotherAddress) {
  auto tested = target();
  auto request = getSysDescr();
  // The forged reply leaves from a socket that has received nothing, so the script needs the
  // caller's port to address it.
  const uint16_t callerPort = socket_.port();
  ScriptedAgent agent(peer_, [callerPort](UdpEndpoint& endpoint, const Bytes& asked) {
    int impostor = -1;
    // A failed ASSERT only leaves the script, on the agent's thread. No genuine reply follows
    // then, and the call returns null after its time-out.
    ASSERT_EQ(kvx::platform::udpOpen(&impostor), 0u);
    ASSERT_EQ(kvx::platform::udpBind(impostor, kvx::test::ipv4("127.0.0.2"), 0), 0u);
    Bytes forged = response(requestIdOf(asked), 0, "forged");
    EXPECT_EQ(kvx::platform::udpSendTo(impostor, forged.data(), forged.size(), kvx::test::ipv4("127.0.0.1"), callerPort),
              0u);
    kvx::platform::udpClose(impostor);
    // Gives the target time to take up the forged reply on its own before the genuine one arrives.
    std::this_thread::sleep_for(20ms);
    endpoint.reply(response(requestIdOf(asked), 0, "genuine"));
  });
  kvx_SnmpMsg* answer = tested->sendAndWait(*request, socket_.handle());
  agent.join();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(firstValue(*answer), u"genuine");
}

TEST_F(ScriptedPeer, AcceptsAReplyFromAnotherPortOfTheHost) {
  auto tested = target();
  auto request = getSysDescr();
  const uint16_t callerPort = socket_.port();
  ScriptedAgent agent(peer_, [callerPort](UdpEndpoint&, const Bytes& asked) {
    UdpEndpoint other;
    other.sendTo(callerPort, response(requestIdOf(asked), 0, "other port"));
  });
  kvx_SnmpMsg* answer = tested->sendAndWait(*request, socket_.handle());
  agent.join();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(firstValue(*answer), u"other port");
}

TEST_F(ScriptedPeer, UnscramblesAScrambledReply) {
  auto tested = target();
  auto request = getSysDescr();
  ScriptedAgent agent(peer_, [](UdpEndpoint& endpoint, const Bytes& asked) {
    Bytes reply = scrambled(response(requestIdOf(asked), 0, "scrambled"));
    // 0x30 is the BER tag of the SEQUENCE that opens a plain SNMP message. A different first byte
    // makes sure that the reply really needs unscrambling.
    ASSERT_NE(reply[0], 0x30);
    endpoint.reply(reply);
  });
  kvx_SnmpMsg* answer = tested->sendAndWait(*request, socket_.handle());
  agent.join();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(firstValue(*answer), u"scrambled");
}

TEST_F(ScriptedPeer, SkipsRepliesThatDoNotDecode) {
  auto tested = target();
  auto request = getSysDescr();
  kvx::platform::DebugOutputCapture capture;
  // Drops events of earlier tests, one of which could satisfy the search for kCodingFailed below.
  kvx::test::clearLoggedEvents();
  ScriptedAgent agent(peer_, [](UdpEndpoint& endpoint, const Bytes& asked) {
    // The SEQUENCE announces 5 bytes but 4 follow: the integer 0 in three bytes, then an octet
    // string tag without a length.
    endpoint.reply(kvx::test::hex("30 05 02 01 00 04"));  // cut short
    endpoint.reply(kvx::test::hex("FF"));                  // neither BER nor scrambled BER
    endpoint.reply(response(requestIdOf(asked), 0, "after the garbage"));
  });
  kvx_SnmpMsg* answer = tested->sendAndWait(*request, socket_.handle());
  agent.join();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(firstValue(*answer), u"after the garbage");
  EXPECT_TRUE(capture.contains("Decode error\n\r"));
  bool logged = false;
  for (const auto& event : kvx::test::loggedEvents()) logged |= event.code == kvx::status::ber::kCodingFailed;
  EXPECT_TRUE(logged);
}

TEST_F(ScriptedPeer, DropsEmptyDatagramsLikeAnyStrayOne) {
  // Anyone on the host can send the caller's port an empty datagram; it
  // must not end the wait for the agent's reply.
  auto tested = target();
  auto request = getSysDescr();
  const uint16_t callerPort = socket_.port();
  kvx::test::clearLoggedEvents();
  ScriptedAgent agent(peer_, [callerPort](UdpEndpoint& endpoint, const Bytes& asked) {
    UdpEndpoint stranger;
    // Sent from a stranger's port and then from the agent's own, so that an empty datagram is
    // skipped whoever sends it.
    EXPECT_TRUE(stranger.sendTo(callerPort, Bytes{}));
    EXPECT_TRUE(endpoint.reply(Bytes{}));
    endpoint.reply(response(requestIdOf(asked), 0, "after the empty ones"));
  });
  kvx_SnmpMsg* answer = nullptr;
  // A raised code of 0 means that nothing was raised; a receive of zero bytes must not count as a
  // socket failure.
  EXPECT_EQ(raisedCode([&] { answer = tested->sendAndWait(*request, socket_.handle()); }), 0u);
  agent.join();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(firstValue(*answer), u"after the empty ones");
  // Unlike replies that do not decode, empty datagrams are dropped without logging an event.
  EXPECT_TRUE(kvx::test::loggedEvents().empty());
}

TEST_F(ScriptedPeer, ReadsRepliesOfAnySizeADatagramCanHave) {
  // Beyond 256 bytes every length field of the reply has its two-byte form,
  // so the bytes around the text are the same for all these sizes.
  const size_t frame = response(0, 0, std::string(1000, 'x').c_str()).size() - 1000;
  // The last size follows from the 65,535-byte limit of an IPv4 packet, less 20 bytes of IP header
  // and 8 of UDP header.
  const size_t sizes[] = {1401, 3000, 65507};  // 65,507: the largest UDP payload over IPv4
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    // The text fills what the surrounding bytes leave, so that the encoded reply comes to exactly
    // size bytes.
    const std::string text(size - frame, 'x');
    // A new target each time keeps the request id at 0, the id with which frame was measured; a
    // longer id would add bytes to the reply.
    auto tested = target();
    auto request = getSysDescr();
    size_t sent = 0;
    ScriptedAgent agent(peer_, [&](UdpEndpoint& endpoint, const Bytes& asked) {
      Bytes reply = response(requestIdOf(asked), 0, text.c_str());
      sent = reply.size();
      endpoint.reply(reply);
    });
    kvx_SnmpMsg* answer = tested->sendAndWait(*request, socket_.handle());
    // The agent's thread writes sent, so it may be read only after this join.
    agent.join();
    EXPECT_EQ(sent, size);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(firstValue(*answer).size(), text.size());
  }
}

TEST_F(ScriptedPeer, ReportsTheAgentsErrorStatusAndReplacesTheHeldResponse) {
  auto tested = target();
  auto request = getSysDescr();
  {
    // The destructor joins the agent at the end of this block, so no agent is left to answer the
    // second call.
    ScriptedAgent agent(peer_, [](UdpEndpoint& endpoint, const Bytes& asked) {
      endpoint.reply(response(requestIdOf(asked), 2, "missing"));
    });
    ASSERT_NE(tested->sendAndWait(*request, socket_.handle()), nullptr);
  }
  // An error status from the agent still comes with a response; the time-out below then replaces
  // both, giving null and ERR_TIMEOUT.
  EXPECT_EQ(tested->getErrorStatus(), 2);
  tested->setInitialTimeout(5);
  EXPECT_EQ(tested->sendAndWait(*request, socket_.handle()), nullptr);
  EXPECT_EQ(tested->getErrorStatus(), kvx_SnmpTarget::ERR_TIMEOUT);
}

TEST_F(ScriptedPeer, WaitsWithoutLimitWhenTheInitialTimeoutIsZero) {
  auto tested = target(0);
  auto request = getSysDescr();
  ScriptedAgent agent(peer_, [](UdpEndpoint& endpoint, const Bytes& asked) {
    // Long enough to show the difference: a zero taken as a wait of 0 ms would have ended the call
    // well before this reply.
    std::this_thread::sleep_for(300ms);
    endpoint.reply(response(requestIdOf(asked), 0, "late"));
  });
  kvx_SnmpMsg* answer = tested->sendAndWait(*request, socket_.handle());
  agent.join();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(firstValue(*answer), u"late");
}

TEST_F(ScriptedPeer, RefusesReentryWhileARequestIsPending) {
  auto tested = target(400);
  auto request = getSysDescr();
  kvx::platform::DebugOutputCapture capture;
  // The peer does not reply, so this call stays pending for its 400 ms, the time in which the
  // second call has to be made.
  std::thread first([&] { tested->sendAndWait(*request, socket_.handle()); });
  // Once the peer has the request, the first call is waiting.
  auto arrived = peer_.receive(5s);
  ASSERT_TRUE(arrived.has_value());
  bool continuable = true;
  // Made from the test's own thread on the same target. continuable starts as true, so the check
  // after it shows that the exception reported false.
  EXPECT_EQ(raisedCode([&] { tested->sendAndWait(*request, socket_.handle()); }, &continuable),
            transport::kResponsePending);
  EXPECT_FALSE(continuable);
  // The target is pending until the first call has timed out; using it again before this would be
  // refused too.
  first.join();
  EXPECT_TRUE(capture.contains("SnmpResponsePendingException\n"));
  // The refused call took no request id.
  tested->setInitialTimeout(5);
  tested->sendAndWait(*request, socket_.handle());
  auto next = peer_.receive(1s);
  ASSERT_TRUE(next.has_value());
  // The first call took id 0. With no retries its one datagram has already been received, so this
  // one belongs to the new call, and an id of 2 would mean the refusal had used one up.
  EXPECT_EQ(requestIdOf(*next), 1);
}

// --- failures of the socket ------------------------------------------------------

TEST(TargetSocketFailure, SendFailureEndsTheCallWithErrSend) {
  // Only lends a valid port; nothing is expected to arrive here.
  UdpEndpoint peer;
  kvx_SnmpTarget target(kvx_String(u"127.0.0.1"), peer.port());
  auto request = getSysDescr();
  // A stream socket that is not connected cannot send a datagram.
  int stream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(stream, 0);
  kvx::platform::DebugOutputCapture capture;
  kvx::test::clearLoggedEvents();
  // A failed send is reported by null and ERR_SEND and no exception leaves the call, whereas the
  // failed receive in the next test does raise one.
  EXPECT_EQ(target.sendAndWait(*request, static_cast<unsigned int>(stream)), nullptr);
  kvx::platform::udpClose(stream);
  EXPECT_EQ(target.getErrorStatus(), kvx_SnmpTarget::ERR_SEND);
  EXPECT_TRUE(capture.contains("unable to Sendto socket\n"));
  EXPECT_TRUE(capture.contains("Error sending packet, socket exception\n"));
  bool logged = false;
  for (const auto& event : kvx::test::loggedEvents()) logged |= event.code == transport::kDatagramFailed;
  EXPECT_TRUE(logged);
}

TEST(TargetSocketFailure, ReceiveFailureEscapesAndLeavesTheTargetUsable) {
  // A connected datagram socket hears of the peer's closed port and fails
  // its next read.
  uint16_t closedPort = kvx::test::freeUdpPort();
  kvx_SnmpTarget target(kvx_String(u"127.0.0.1"), closedPort);
  target.setInitialTimeout(2000);
  auto request = getSysDescr();
  int connected = -1;
  ASSERT_EQ(kvx::platform::udpOpen(&connected), 0u);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(closedPort);
  peer.sin_addr.s_addr = kvx::test::ipv4("127.0.0.1");
  // Connecting to the address the target sends to is what lets the kernel report the ICMP
  // port-unreachable message on this socket. An unconnected socket is not told, which is why the
  // last call below, to the same closed port, ends in a plain time-out.
  ASSERT_EQ(::connect(connected, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);
  kvx::platform::DebugOutputCapture capture;
  EXPECT_EQ(raisedCode([&] { target.sendAndWait(*request, static_cast<unsigned int>(connected)); }),
            transport::kDatagramFailed);
  kvx::platform::udpClose(connected);
  EXPECT_TRUE(capture.contains("unable to recvfrom socket\n"));

  // Not left pending: the next call runs.
  CallerSocket socket;
  target.setRetryCount(0);
  target.setInitialTimeout(5);
  EXPECT_EQ(raisedCode([&] { target.sendAndWait(*request, socket.handle()); }), 0u);
  EXPECT_EQ(target.getErrorStatus(), kvx_SnmpTarget::ERR_TIMEOUT);
}

// --- host names and the agent port ------------------------------------------------

TEST(TargetHost, ResolvesDottedAddressesAndNames) {
  struct Case {
    const char16_t* text;
    uint32_t raised;
  } cases[] = {
      {u"127.0.0.1", 0},
      {u"localhost", 0},
      {u"LocalHost", 0},
      {u"no-such-host.invalid", transport::kHostLookupFailed},
      {u"255.255.255.255", transport::kHostLookupFailed},
      {u"1.2.3.999", transport::kHostLookupFailed},
      {u"", transport::kHostLookupFailed},
  };
  for (const Case& c : cases) {
    // Narrows each UTF-16 unit to one char, which loses nothing because the texts are all ASCII.
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    bool continuable = true;
    // The lookup happens in the constructor, so building the target is the whole test; port 9 is
    // not contacted.
    EXPECT_EQ(raisedCode([&] { kvx_SnmpTarget target{kvx_String(c.text), 9}; }, &continuable), c.raised);
    if (c.raised) {
      EXPECT_FALSE(continuable);
    }
  }
}

TEST(TargetHost, InetAddressComparesAddressesNotPorts) {
  std::unique_ptr<kvx_InetAddress> local(kvx_InetAddress::getLocalHost());
  std::unique_ptr<kvx_InetAddress> loopback(kvx_InetAddress::getByName(u"127.0.0.1"));
  EXPECT_EQ(loopback->getPort(), 0u);
  // The caller owns the returned array, four bytes in network order, so 127 comes first.
  std::unique_ptr<unsigned char[]> bytes(loopback->getAddress());
  EXPECT_EQ(Bytes(bytes.get(), bytes.get() + 4), (Bytes{127, 0, 0, 1}));
  EXPECT_TRUE(local->equals(loopback.get()));

  kvx_InetAddress otherPort(kvx::test::ipv4("127.0.0.1"), 161);
  kvx_InetAddress otherHost(kvx::test::ipv4("127.0.0.2"), 0);
  EXPECT_TRUE(loopback->equals(&otherPort));
  EXPECT_FALSE(loopback->equals(&otherHost));
  // Shows that the mismatch above comes from the differing addresses and not from otherHost
  // itself.
  EXPECT_TRUE(otherHost.equals(&otherHost));

  std::unique_ptr<kvx_InetAddress> copy(otherPort.clone());
  EXPECT_EQ(copy->getFamily(), kvx_InetAddress::kFamilyIpv4);
  EXPECT_EQ(copy->getNetworkAddress(), otherPort.getNetworkAddress());
  // equals ignores the port, so a clone that lost it would still compare equal; the port needs
  // this check of its own.
  EXPECT_EQ(copy->getPort(), 161u);
}

class AgentPortSetting : public ::testing::Test {
protected:
  // The setting lives in the registry, not in the fixture, and would otherwise carry over to later
  // targets built without a port.
  void TearDown() override { write(nullptr); }

  // Writes the setting, or removes it for null.
  static void write(const uint32_t* port) {
    using namespace kvx::platform;
    HKEY key = nullptr;
    ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\SNMP", &key), 0u);
    if (port) {
      // REG_DWORD holds 32 bits, which is why the port is passed as uint32_t and not uint16_t.
      EXPECT_EQ(regSetValue(key, u"AgentPort", REG_DWORD, port, sizeof *port), 0u);
    } else {
      const uint32_t deleted = regDeleteValue(key, u"AgentPort");  // absent is as good
      EXPECT_TRUE(deleted == 0 || deleted == error::kFileNotFound) << deleted;
    }
    regCloseKey(key);
  }
};

TEST_F(AgentPortSetting, SendsToTheConfiguredPort) {
  UdpEndpoint peer;
  uint32_t port = peer.port();
  // Written before the target is built, since the one-argument constructor is given no port and
  // has to rely on the setting.
  write(&port);
  kvx_SnmpTarget target{kvx_String(u"127.0.0.1")};
  EXPECT_EQ(target.getPort(), port);
  target.setRetryCount(0);
  target.setInitialTimeout(5);
  CallerSocket socket;
  // The temporary request lives until the end of the full expression, so it outlasts the call that
  // uses it.
  target.sendAndWait(*getSysDescr(), socket.handle());
  auto sent = peer.receive(1s);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(requestIdOf(*sent), 0);
}

TEST_F(AgentPortSetting, FallsBackTo161) {
  // Both lie outside the valid ports 1 to 65535. Cut to 16 bits, 70000 would become 4464, so
  // getting 161 shows that the value is rejected and not truncated.
  for (uint32_t invalid : {0u, 70000u}) {
    write(&invalid);
    EXPECT_EQ(kvx_SnmpTarget{kvx_String(u"127.0.0.1")}.getPort(), 161u);
  }
  // With the value removed, the result is the same as for an invalid one: 161, the standard SNMP
  // agent port.
  write(nullptr);
  EXPECT_EQ(kvx_SnmpTarget{kvx_String(u"127.0.0.1")}.getPort(), 161u);
}

}  // namespace
