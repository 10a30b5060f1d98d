// Interoperation with net-snmp: its agent answers datagrams the codec
// encodes, its tools' datagrams decode, and its library writes and reads
// the same bytes as the codec.
#include <gtest/gtest.h>

#include <memory>

#include "kvx/snmp/message.h"
#include "net_snmp_peer.h"
#include "net_snmp_tool.h"
#include "private_snmpd.h"
#include "snmp_test_util.h"
#include "udp_endpoint.h"

namespace {

using namespace std::chrono_literals;
using kvx::test::adopt;
using kvx::test::Bytes;
using kvx::test::decode;
using kvx::test::encode;
using kvx::test::NetSnmpTool;
using kvx::test::PeerPdu;
using kvx::test::PeerVar;
using kvx::test::toHex;
using kvx::test::UdpEndpoint;

// --- translation between the neutral description and the library's messages ---

std::vector<uint32_t> ids(const kvx_SnmpOID& oid) {
  // Copies the sub-identifiers, so the vector stays valid after the OID is gone.
  return std::vector<uint32_t>(oid.subIDs(), oid.subIDs() + oid.countSubIDs());
}

// The binding must have both an OID and a value. Only the field that suits the type is filled; the
// others keep their defaults, which lets expectSame compare every field whatever the type. A null
// value sets nothing but its tag.
PeerVar toPeer(const kvx_SnmpVarBind& binding) {
  PeerVar var;
  var.name = ids(*binding.getOID());
  const kvx_SnmpVar* value = binding.getVar();
  var.type = value->getType();
  switch (var.type) {
    case 0x02:
      var.number = static_cast<const kvx_SnmpInt32*>(value)->getValue();
      break;
    case 0x41:
    case 0x42:
    case 0x43:
      // Counter, gauge and ticks are unsigned but are read here through the signed integer class.
      // Without the cast to uint32_t a counter of 4294967295 would come out as -1.
      var.number = static_cast<uint32_t>(static_cast<const kvx_SnmpInt32*>(value)->getValue());
      break;
    case 0x04: {
      auto* octets = static_cast<const kvx_SnmpOctStr*>(value);
      // Copied by length, since octet strings may contain zero bytes.
      var.bytes.assign(octets->data(), octets->data() + octets->getLength());
      break;
    }
    case 0x40: {
      auto* address = static_cast<const kvx_SnmpIP*>(value);
      var.bytes.assign(address->octets(), address->octets() + 4);
      break;
    }
    case 0x06:
      var.objectId = ids(*static_cast<const kvx_SnmpOID*>(value));
      break;
  }
  return var;
}

// Flattens a message into the neutral form. The message needs a PDU with a binding list, and a
// trap also needs its enterprise, address and time ticks, because all of them are dereferenced
// unchecked.
PeerPdu toPeer(const kvx_SnmpMsg& msg) {
  PeerPdu pdu;
  int length = 0;
  std::unique_ptr<unsigned char[]> community(msg.getContext()->getValue(&length));
  pdu.community.assign(reinterpret_cast<char*>(community.get()), static_cast<size_t>(length));
  if (auto* trap = dynamic_cast<const kvx_SnmpTrapPDU*>(msg.getPDU())) {
    // The library's own type for a trap is 0xA7, so the wire tag 0xA4 is written here instead of
    // copying getType().
    pdu.command = 0xA4;
    pdu.enterprise = ids(*trap->getEnterprise());
    // ipAddress() lends the trap's own object; getIpAddress() would return a copy to be freed.
    std::copy(trap->ipAddress()->octets(), trap->ipAddress()->octets() + 4, pdu.agentAddress.begin());
    pdu.genericTrap = trap->getGenericTrap();
    pdu.specificTrap = trap->getSpecificTrap();
    pdu.timeStamp = trap->timeTicks()->getValue();
  } else {
    auto* request = static_cast<const kvx_SnmpRRPDU*>(msg.getPDU());
    pdu.command = request->getType();
    // The library keeps the request ID unsigned while the neutral form is signed as on the wire:
    // 4294967294 becomes -2.
    pdu.requestId = static_cast<int32_t>(request->getRRID());
    pdu.errorStatus = static_cast<int32_t>(request->getErrStat());
    pdu.errorIndex = static_cast<int32_t>(request->getErrIdx());
  }
  msg.getPDU()->getList()->forEach([&](kvx_SnmpVarBind* binding) { pdu.vars.push_back(toPeer(*binding)); });
  return pdu;
}

// The new OID belongs to the caller, and each use below passes it straight to an object that takes
// it over.
kvx_SnmpOID* oidOf(const std::vector<uint32_t>& ids) {
  return new kvx_SnmpOID(static_cast<int>(ids.size()), ids.data());
}

// The inverse of toPeer: going through both must give back an equal description. Everything
// allocated here ends up owned by the returned message.
std::unique_ptr<kvx_SnmpMsg> fromPeer(const PeerPdu& pdu) {
  auto msg = std::make_unique<kvx_SnmpMsg>();
  // The constructor taking bytes and a length keeps the community as it is, with no conversion
  // from UTF-16.
  msg->setContext(new kvx_SnmpCommunityContext(reinterpret_cast<const unsigned char*>(pdu.community.data()),
                                                static_cast<int>(pdu.community.size())));
  if (pdu.command == 0xA4) {
    auto* trap = new kvx_SnmpTrapPDU();
    trap->setEnterprise(oidOf(pdu.enterprise));
    trap->setIpAddress(new kvx_SnmpIP(pdu.agentAddress[0], pdu.agentAddress[1], pdu.agentAddress[2],
                                      pdu.agentAddress[3]));
    trap->setGenericTrap(pdu.genericTrap);
    trap->setSpecificTrap(pdu.specificTrap);
    trap->setTimeTicks(new kvx_SnmpTimeTicks(pdu.timeStamp));
    msg->setPDU(trap);
  } else {
    auto* request = new kvx_SnmpRRPDU();
    request->setType(pdu.command);
    request->setRRID(static_cast<uint32_t>(pdu.requestId));
    request->setErrStat(static_cast<uint32_t>(pdu.errorStatus));
    request->setErrIdx(static_cast<uint32_t>(pdu.errorIndex));
    msg->setPDU(request);
  }
  // The PDU has to be in place before this loop, because addVarBind on a message without one would
  // create a GetNextRequest and lose the intended command.
  for (const PeerVar& var : pdu.vars) {
    auto* binding = new kvx_SnmpVarBind(oidOf(var.name));
    switch (var.type) {
      case 0x02: binding->bindInt32(static_cast<int32_t>(var.number)); break;
      case 0x41: binding->bindCounter(static_cast<uint32_t>(var.number)); break;
      case 0x42: binding->bindGauge(static_cast<uint32_t>(var.number)); break;
      case 0x43: binding->bindTimeTicks(static_cast<uint32_t>(var.number)); break;
      case 0x04: binding->bindOctStr(var.bytes.data(), static_cast<int>(var.bytes.size())); break;
      // The neutral value must hold at least four bytes, as they are indexed without a check.
      case 0x40: binding->setVar(new kvx_SnmpIP(var.bytes[0], var.bytes[1], var.bytes[2], var.bytes[3])); break;
      // An OID is itself a value class, so the same type serves as the name and as the value of a
      // binding.
      case 0x06: binding->setVar(oidOf(var.objectId)); break;
      // Takes the null type 0x05, which requests carry in place of a value, and also any tag not
      // listed above.
      default: binding->bindNull(); break;
    }
    msg->addVarBind(binding);
  }
  return msg;
}

// Compares fields even where the command does not use them, such as the enterprise of a request.
// Both sides must therefore leave unused fields at their defaults.
void expectSame(const PeerPdu& a, const PeerPdu& b) {
  EXPECT_EQ(a.command, b.command);
  EXPECT_EQ(a.community, b.community);
  EXPECT_EQ(a.requestId, b.requestId);
  EXPECT_EQ(a.errorStatus, b.errorStatus);
  EXPECT_EQ(a.errorIndex, b.errorIndex);
  EXPECT_EQ(a.enterprise, b.enterprise);
  EXPECT_EQ(a.agentAddress, b.agentAddress);
  EXPECT_EQ(a.genericTrap, b.genericTrap);
  EXPECT_EQ(a.specificTrap, b.specificTrap);
  EXPECT_EQ(a.timeStamp, b.timeStamp);
  // Stops here on a size mismatch, so the loop cannot index past the end of the shorter list. Only
  // this function returns; the calling test continues.
  ASSERT_EQ(a.vars.size(), b.vars.size());
  for (size_t i = 0; i < a.vars.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.vars[i].name, b.vars[i].name);
    EXPECT_EQ(a.vars[i].type, b.vars[i].type);
    EXPECT_EQ(a.vars[i].number, b.vars[i].number);
    EXPECT_EQ(a.vars[i].bytes, b.vars[i].bytes);
    EXPECT_EQ(a.vars[i].objectId, b.vars[i].objectId);
  }
}

// These three are scalars of the system group; the final 0 names their single instance and is
// needed for a Get to match.
const std::vector<uint32_t> kSysDescr = {1, 3, 6, 1, 2, 1, 1, 1, 0};
const std::vector<uint32_t> kSysObjectId = {1, 3, 6, 1, 2, 1, 1, 2, 0};
const std::vector<uint32_t> kSysUpTime = {1, 3, 6, 1, 2, 1, 1, 3, 0};

// Leaves the value fields at their defaults, which is all a null binding in a request needs.
PeerVar var(std::vector<uint32_t> name, unsigned char type) {
  PeerVar v;
  v.name = std::move(name);
  v.type = type;
  return v;
}

// A SetRequest with one binding of every SNMP type.
PeerPdu everyType() {
  PeerPdu pdu;
  pdu.command = 0xA3;
  pdu.requestId = 0x12345678;
  pdu.community = "private";
  PeerVar integer = var({1, 3, 6, 1, 4, 1, 79931, 1, 1}, 0x02);
  // Takes three content bytes in BER, FB 6C 20, and so tests sign handling at a length between the
  // usual two and four.
  integer.number = -300000;
  PeerVar text = var({1, 3, 6, 1, 4, 1, 79931, 1, 2}, 0x04);
  // The zero and FF bytes reveal any code that treats the octets as terminated text.
  text.bytes = {'w', 'e', 'd', 'g', 'e', 0x00, 0xFF};
  PeerVar null = var({1, 3, 6, 1, 4, 1, 79931, 1, 3}, 0x05);
  PeerVar objectId = var({1, 3, 6, 1, 4, 1, 79931, 1, 4}, 0x06);
  // Sub-identifiers are encoded in base 128: 79931 takes three bytes and the maximum 4294967295
  // takes five.
  objectId.objectId = {1, 3, 6, 1, 4, 1, 79931, 4294967295u};
  PeerVar address = var({1, 3, 6, 1, 4, 1, 79931, 1, 5}, 0x40);
  address.bytes = {192, 168, 7, 254};
  PeerVar counter = var({1, 3, 6, 1, 4, 1, 79931, 1, 6}, 0x41);
  // With its top bit set, an unsigned value needs a leading zero byte in BER, five content bytes
  // in all, or it would read as negative. The gauge below is the smallest 32-bit value with that
  // property.
  counter.number = 0xFFFFFFFFu;
  PeerVar gauge = var({1, 3, 6, 1, 4, 1, 79931, 1, 7}, 0x42);
  gauge.number = 0x80000000u;
  PeerVar ticks = var({1, 3, 6, 1, 4, 1, 79931, 1, 8}, 0x43);
  ticks.number = 8640123;
  pdu.vars = {integer, text, null, objectId, address, counter, gauge, ticks};
  return pdu;
}

// Fills only trap fields; a version 1 trap has no request ID or error fields, so these keep their
// defaults. Generic trap 6 means enterprise-specific, which is what gives the specific number 17
// its meaning.
PeerPdu versionOneTrap() {
  PeerPdu pdu;
  pdu.command = 0xA4;
  pdu.enterprise = {1, 3, 6, 1, 4, 1, 79931};
  pdu.agentAddress = {10, 1, 2, 3};
  pdu.genericTrap = 6;
  pdu.specificTrap = 17;
  pdu.timeStamp = 12345;
  PeerVar value = var({1, 3, 6, 1, 4, 1, 79931, 1}, 0x02);
  value.number = 5;
  pdu.vars = {value};
  return pdu;
}

// --- the agent ---------------------------------------------------------------------

class NetSnmpAgent : public ::testing::Test {
protected:
  // Skips when the agent program is absent but fails when it is present and does not start. In
  // either case the test body does not run, so tests may use agent_ without checking it.
  void SetUp() override {
    if (kvx::test::PrivateSnmpd::program().empty()) GTEST_SKIP() << "snmpd is not installed";
    agent_ = std::make_unique<kvx::test::PrivateSnmpd>();
    ASSERT_TRUE(agent_->running()) << agent_->failure();
  }

  // Sends the request and decodes the agent's answer.
  std::unique_ptr<kvx_SnmpMsg> ask(const PeerPdu& request) {
    // Each request gets its own endpoint, so an answer that arrives late for one request is not
    // taken for the answer to the next.
    UdpEndpoint endpoint;
    EXPECT_TRUE(endpoint.sendTo(agent_->port(), encode(*fromPeer(request))));
    auto datagram = endpoint.receive(5000ms);
    if (!datagram) {
      // The ASSERT macros need a void function, so a timeout is recorded here and null returned.
      // Callers have to check for null before using the answer.
      ADD_FAILURE() << "no answer; agent log:\n" << agent_->log();
      return nullptr;
    }
    return decode(*datagram);
  }

  // The fixture is built anew for each test, so every test talks to an agent of its own.
  std::unique_ptr<kvx::test::PrivateSnmpd> agent_;
};

TEST_F(NetSnmpAgent, AnswersOurGetRequest) {
  PeerPdu request;
  request.command = 0xA0;
  request.requestId = 4242;
  request.vars = {var(kSysDescr, 0x05), var(kSysObjectId, 0x05), var(kSysUpTime, 0x05)};
  auto answer = ask(request);
  ASSERT_NE(answer, nullptr);
  auto* pdu = dynamic_cast<kvx_SnmpRRPDU*>(answer->getPDU());
  ASSERT_NE(pdu, nullptr);
  // 0xA2 is GetResponse. The agent must repeat the request ID, which is what ties an answer to its
  // question.
  EXPECT_EQ(pdu->getType(), 0xA2);
  EXPECT_EQ(pdu->getRRID(), 4242u);
  EXPECT_EQ(pdu->getErrStat(), 0u);
  ASSERT_EQ(pdu->getVarBindCount(), 3);
  EXPECT_EQ(adopt(pdu->getVarBind(1)->getOID()->toString()), u"1.3.6.1.2.1.1.1.0");
  ASSERT_EQ(pdu->getVarBind(1)->getVar()->getType(), 0x04);
  EXPECT_EQ(adopt(pdu->getVarBind(1)->getVar()->toString()), u"kvx private test agent");
  EXPECT_EQ(pdu->getVarBind(2)->getVar()->getType(), 0x06);
  // Only the enterprises prefix is checked, because the rest of the object ID depends on the
  // platform the agent was built for.
  EXPECT_TRUE(static_cast<kvx_SnmpOID*>(pdu->getVarBind(2)->getVar())->startsWith(kvx_SnmpOID(u"1.3.6.1.4.1")));
  EXPECT_EQ(pdu->getVarBind(3)->getVar()->getType(), 0x43);
}

TEST_F(NetSnmpAgent, AnswersOurGetNextAndReportsErrors) {
  PeerPdu next;
  next.command = 0xA1;
  next.requestId = 7;
  // The system group itself has no value, so its successor is the first instance below it,
  // sysDescr.0.
  next.vars = {var({1, 3, 6, 1, 2, 1, 1}, 0x05)};
  auto answer = ask(next);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(adopt(answer->getPDU()->getVarBind(1)->getOID()->toString()), u"1.3.6.1.2.1.1.1.0");

  PeerPdu missing;
  missing.requestId = 8;
  // The first name exists and the second does not. In version 1 one missing name fails the whole
  // request, and the error index, counted from 1, must point to the second binding.
  missing.vars = {var(kSysDescr, 0x05), var({1, 3, 6, 1, 4, 1, 79931, 99, 0}, 0x05)};
  answer = ask(missing);
  ASSERT_NE(answer, nullptr);
  auto* pdu = static_cast<kvx_SnmpRRPDU*>(answer->getPDU());
  EXPECT_EQ(pdu->getErrStat(), 2u) << "noSuchName";
  EXPECT_EQ(pdu->getErrIdx(), 2u);
}

// --- the tools -----------------------------------------------------------------------

class NetSnmpTools : public ::testing::Test {
protected:
  // One missing tool skips every test of this fixture, including those that do not use it.
  // GTEST_SKIP returns from SetUp, so the loop ends at the first one missing.
  void SetUp() override {
    for (const char* tool : {"snmpget", "snmpgetnext", "snmpset", "snmptrap"})
      if (!NetSnmpTool::available(tool)) GTEST_SKIP() << tool << " is not installed";
  }

  // The endpoint is a member and exists before any tool starts, so its port is known when the
  // arguments are put together.
  std::string target() const { return "127.0.0.1:" + std::to_string(endpoint_.port()); }

  // Runs the tool against this endpoint, decodes what it sent and answers
  // with the request's bindings (as a GetResponse) when answer is set.
  std::unique_ptr<kvx_SnmpMsg> capture(const std::string& tool, std::vector<std::string> arguments, bool answer,
                                       Bytes* wire = nullptr, std::string* output = nullptr) {
    // The tool runs alongside this function, which then plays the agent: it receives, answers if
    // asked to, and only then waits for the tool to end. Waiting first would leave the tool
    // without an answer until its timeout.
    NetSnmpTool run(tool, arguments);
    EXPECT_TRUE(run.started());
    auto datagram = endpoint_.receive(5000ms);
    if (!datagram) {
      // The tool is waited for, with no time allowed, before its output is read for the failure
      // text.
      run.wait(0ms);
      ADD_FAILURE() << tool << " sent nothing: " << run.output();
      return nullptr;
    }
    // The raw datagram is kept so that the test can compare it with the re-encoded message.
    if (wire) *wire = *datagram;
    auto msg = decode(*datagram);
    if (answer) {
      // Echoing the request with only the command changed keeps the request ID, without which the
      // tool would ignore the response.
      PeerPdu response = toPeer(*msg);
      response.command = 0xA2;
      EXPECT_TRUE(endpoint_.reply(encode(*fromPeer(response))));
    }
    // With an answer due, the limit exceeds the tools' own timeout of 5 seconds, so a tool that
    // rejects the response ends by itself and its output can be reported. The exit status counts
    // only in that case.
    int status = run.wait(answer ? 10000ms : 3000ms);
    if (output) *output = run.output();
    if (answer) {
      EXPECT_EQ(status, 0) << run.output();
    }
    return msg;
  }

  UdpEndpoint endpoint_;
};

TEST_F(NetSnmpTools, SnmpgetSendsAGetRequestAndReadsOurResponse) {
  Bytes wire;
  std::string output;
  // No retries (-r 0) means a single datagram is sent, and -On makes the tool print numeric OIDs,
  // which the output check below relies on.
  auto msg = capture("snmpget", {"-v1", "-c", "public", "-r", "0", "-t", "5", "-On", target(), "1.3.6.1.2.1.1.1.0"},
                     true, &wire, &output);
  ASSERT_NE(msg, nullptr);
  PeerPdu request = toPeer(*msg);
  EXPECT_EQ(request.command, 0xA0);
  EXPECT_EQ(request.community, "public");
  ASSERT_EQ(request.vars.size(), 1u);
  EXPECT_EQ(request.vars[0].name, kSysDescr);
  EXPECT_EQ(request.vars[0].type, 0x05);
  EXPECT_EQ(toHex(encode(*msg)), toHex(wire)) << "re-encoding gives net-snmp's bytes";
  // The echo returns the request's own null value, so NULL is the correct print here and not a
  // sign of failure.
  EXPECT_NE(output.find(".1.3.6.1.2.1.1.1.0 = NULL"), std::string::npos) << output;
}

TEST_F(NetSnmpTools, SnmpgetnextSendsAGetNextRequest) {
  Bytes wire;
  auto msg = capture("snmpgetnext", {"-v1", "-c", "abc", "-r", "0", "-t", "5", target(), "1.3.6.1.2.1.1"}, true, &wire);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->getPDU()->getType(), 0xA1);
  EXPECT_EQ(adopt(msg->getPDU()->getVarBind(1)->getOID()->toString()), u"1.3.6.1.2.1.1");
  EXPECT_EQ(toHex(encode(*msg)), toHex(wire));
}

TEST_F(NetSnmpTools, SnmpsetSendsEveryValueTypeAndReadsThemBack) {
  struct Case {
    std::string type;
    std::string value;
    unsigned char tag;
    std::u16string decoded;   // toString of the decoded value
    std::string printed;      // what snmpset prints for our echo
  };
  // The first column is the type letter of snmpset. The gauge decodes to the text -1 because
  // toString shows the 32 bits as signed, while the tool prints them unsigned. The ticks 8640123
  // are 8640000, one day, plus 123 hundredths: 1:0:0:1.23. The letters s, x and d are three
  // spellings of an octet string.
  std::vector<Case> cases = {
      {"i", "-123456", 0x02, u"-123456", "INTEGER: -123456"},
      {"u", "4294967295", 0x42, u"-1", "Gauge32: 4294967295"},
      {"t", "8640123", 0x43, u"1:0:0:1.23", "Timeticks: (8640123)"},
      {"a", "10.20.30.40", 0x40, u"10.20.30.40", "IpAddress: 10.20.30.40"},
      {"o", "1.3.6.1.4.1.79931.300", 0x06, u"1.3.6.1.4.1.79931.300", "OID: .1.3.6.1.4.1.79931.300"},
      {"s", "wedge on", 0x04, u"wedge on", "STRING: \"wedge on\""},
      {"x", "00FF10", 0x04, u"\u0000\u00ff\u0010", "Hex-STRING: 00 FF 10"},
      {"d", "1.2.3", 0x04, u"\u0001\u0002\u0003", "Hex-STRING: 01 02 03"},
      {"n", "", 0x05, u"NULL", "NULL"},
  };
  std::vector<std::string> arguments = {"-v1", "-c", "private", "-r", "0", "-t", "5", "-On", target()};
  // Adds an OID, type and value for each case, all in one request. The OIDs end in 1 to 9,
  // matching the one-based binding positions read back below.
  for (size_t i = 0; i < cases.size(); ++i) {
    arguments.push_back("1.3.6.1.4.1.79931.2." + std::to_string(i + 1));
    arguments.push_back(cases[i].type);
    arguments.push_back(cases[i].value);
  }
  Bytes wire;
  std::string output;
  auto msg = capture("snmpset", arguments, true, &wire, &output);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->getPDU()->getType(), 0xA3);
  // A wrong count must stop the test, since the loop below reads a binding for every case.
  ASSERT_EQ(msg->getPDU()->getVarBindCount(), static_cast<int>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].type);
    kvx_SnmpVar* value = msg->getPDU()->getVarBind(static_cast<int>(i) + 1)->getVar();
    EXPECT_EQ(value->getType(), cases[i].tag);
    std::u16string text = adopt(value->toString());
    EXPECT_EQ(text, cases[i].decoded);
    EXPECT_NE(output.find(cases[i].printed), std::string::npos) << output;
  }
  EXPECT_EQ(toHex(encode(*msg)), toHex(wire));
}

TEST_F(NetSnmpTools, SnmptrapSendsAVersionOneTrap) {
  Bytes wire;
  // After the target come enterprise, agent address, generic trap, specific trap and uptime, then
  // triples of OID, type and value. Version 1 traps are not acknowledged, so no answer is sent and
  // the exit status is not checked.
  auto msg = capture("snmptrap",
                     {"-v1", "-c", "public", target(), "1.3.6.1.4.1.79931", "10.1.2.3", "6", "17", "12345",
                      "1.3.6.1.4.1.79931.1", "i", "5", "1.3.6.1.4.1.79931.2", "s", "label"},
                     false, &wire);
  ASSERT_NE(msg, nullptr);
  auto* trap = dynamic_cast<kvx_SnmpTrapPDU*>(msg->getPDU());
  ASSERT_NE(trap, nullptr);
  EXPECT_EQ(trap->getType(), 0xA7);
  EXPECT_EQ(adopt(trap->getEnterprise()->toString()), u"1.3.6.1.4.1.79931");
  // The getter returns a copy; the temporary unique_ptr frees it at the end of the statement,
  // after toString has been taken.
  EXPECT_EQ(adopt(std::unique_ptr<kvx_SnmpIP>(trap->getIpAddress())->toString()), u"10.1.2.3");
  EXPECT_EQ(trap->getGenericTrap(), 6);
  EXPECT_EQ(trap->getSpecificTrap(), 17);
  EXPECT_EQ(std::unique_ptr<kvx_SnmpTimeTicks>(trap->getTimeTicks())->getValue(), 12345u);
  ASSERT_EQ(trap->getVarBindCount(), 2);
  EXPECT_EQ(adopt(trap->getVarBind(2)->getVar()->toString()), u"label");
  EXPECT_EQ(toHex(encode(*msg)), toHex(wire));
}

// --- the library ---------------------------------------------------------------------

TEST(NetSnmpLibrary, WritesTheSameBytesAndReadsEachOther) {
  PeerPdu getResponse;
  getResponse.command = 0xA2;
  // A negative ID checks the passage through the library's unsigned field: -2 is held as
  // 4294967294 and must be written as -2 again.
  getResponse.requestId = -2;
  getResponse.errorStatus = 2;
  getResponse.errorIndex = 1;
  getResponse.vars = {var(kSysDescr, 0x05)};
  PeerPdu getNext;
  getNext.command = 0xA1;
  getNext.requestId = 300;
  getNext.vars = {var(kSysDescr, 0x05), var({1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 1}, 0x05)};
  PeerPdu big = everyType();
  PeerVar longText = var({1, 3, 6, 1, 4, 1, 79931, 1, 9}, 0x04);
  // A length of 300 exceeds 255, so BER writes it as 82 01 2C, and the sequences around it need
  // the long form too.
  longText.bytes.assign(300, 'x');
  big.vars.push_back(longText);

  struct Case {
    const char* name;
    PeerPdu pdu;
  };
  for (const Case& c : {Case{"set with every type", everyType()}, Case{"trap", versionOneTrap()},
                        Case{"response with error", getResponse}, Case{"get-next", getNext},
                        Case{"long octet string", big}}) {
    SCOPED_TRACE(c.name);
    // Checks both directions for each case: the codec decodes net-snmp's bytes to the same
    // description, produces identical bytes from it, and net-snmp parses the codec's bytes back.
    // Starting from one description keeps a mistake shared by encoder and decoder from cancelling
    // out.
    Bytes theirs = kvx::test::netSnmpBuild(c.pdu);
    ASSERT_FALSE(theirs.empty());
    auto decoded = decode(theirs);
    expectSame(toPeer(*decoded), c.pdu);
    Bytes ours = encode(*fromPeer(c.pdu));
    // Compared as hex text, so a mismatch shows the differing bytes in readable form.
    EXPECT_EQ(toHex(ours), toHex(theirs));
    auto parsed = kvx::test::netSnmpParse(ours);
    ASSERT_TRUE(parsed.has_value());
    expectSame(*parsed, c.pdu);
  }
}

}  // namespace
