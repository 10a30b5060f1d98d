// kvx snmp as a user runs it, against a private snmpd.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <thread>
#include <memory>
#include <string>

#include "net_snmp_tool.h"
#include "private_snmpd.h"
#include "run_kvx.h"
#include "snmp_test_util.h"
#include "test_instance.h"
#include "udp_endpoint.h"

namespace {

using namespace std::chrono_literals;
using kvx::test::Bytes;
using kvx::test::cat;
using kvx::test::hex;
using kvx::test::integer;
using kvx::test::octets;
using kvx::test::seq;
using kvx::test::tlv;
using Result = kvx::test::KvxResult;

// The arguments travel as one string. Values that are empty or hold spaces stand in single quotes,
// so the string has to be split the way a shell splits it.
Result kvx(const std::string& arguments) { return kvx::test::runKvx(arguments); }

// GoogleTest builds a new fixture for each test, so each one gets its own agent and a value
// written by one test is not seen by the next.
class SnmpCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping returns from SetUp before agent_ is made, and GoogleTest then leaves the test body
    // out. The same holds when the assertion below fails, so the bodies may use agent_ without
    // checking it.
    if (kvx::test::PrivateSnmpd::program().empty()) GTEST_SKIP() << "snmpd is not installed";
    kvx::test::SnmpdOptions options;
    options.writeCommunity = "private";
    agent_ = std::make_unique<kvx::test::PrivateSnmpd>(options);
    ASSERT_TRUE(agent_->running()) << agent_->failure();
  }

  // Only valid once SetUp has made agent_, since the port is asked of the running agent.
  std::string host() const { return "127.0.0.1:" + std::to_string(agent_->port()); }

  // Declared before agent_, so it is built first and destroyed last.
  kvx::test::TestInstance instance_;
  std::unique_ptr<kvx::test::PrivateSnmpd> agent_;
};

TEST_F(SnmpCommandTest, GetAndGetNextPrintOneLinePerBinding) {
  // One OID is given without the leading dot and one with it; both must print with the dot.
  Result got = kvx("snmp get " + host() + " public 1.3.6.1.2.1.1.1.0 .1.3.6.1.2.1.1.2.0");
  EXPECT_EQ(got.exitCode, 0) << got.output;
  // Compares the first line with its newline. If there is no newline, npos + 1 wraps to 0, the
  // substring is empty and the comparison fails.
  EXPECT_EQ(got.output.substr(0, got.output.find('\n') + 1), ".1.3.6.1.2.1.1.1.0 = STRING: \"kvx private test agent\"\n");
  // The rest of this OID depends on the platform snmpd runs on, so only the fixed start is
  // compared.
  EXPECT_NE(got.output.find(".1.3.6.1.2.1.1.2.0 = OID: .1.3.6.1.4.1."), std::string::npos) << got.output;

  Result next = kvx("snmp getnext " + host() + " public 1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(next.exitCode, 0) << next.output;
  // rfind with position 0 looks only at the start of the text, so this means "begins with". The
  // successor of sysDescr.0 is sysObjectID.0.
  EXPECT_EQ(next.output.rfind(".1.3.6.1.2.1.1.2.0 = OID: ", 0), 0u) << next.output;
}

TEST_F(SnmpCommandTest, SetWritesWhatGetReadsBack) {
  Result set = kvx("snmp set " + host() + " private 1.3.6.1.2.1.1.5.0 s kvx-cli");
  EXPECT_EQ(set.exitCode, 0) << set.output;
  EXPECT_EQ(set.output, ".1.3.6.1.2.1.1.5.0 = STRING: \"kvx-cli\"\n");
  // The set output could merely repeat what was sent, so a separate request under the read
  // community shows that the agent kept the value.
  Result got = kvx("snmp get " + host() + " public 1.3.6.1.2.1.1.5.0");
  EXPECT_EQ(got.output, ".1.3.6.1.2.1.1.5.0 = STRING: \"kvx-cli\"\n");
}

// Leaves out the values that move between two walks: every Timeticks value
// and the agent's snmpEngineTime (seconds since the engine started).
std::string withoutTicks(std::string text) {
  // The label is 11 characters long and stays in place; the text after it goes, up to but not
  // including the newline. So "x = Timeticks: (123) 0:00:01.23" becomes "x = Timeticks: ".
  // Searching on from at + 1 keeps the loop from finding the same label again.
  for (size_t at = text.find("Timeticks: "); at != std::string::npos; at = text.find("Timeticks: ", at + 1))
    text.erase(at + 11, text.find('\n', at) - (at + 11));
  // This value is a plain INTEGER with no label of its own to search for, so it is found by its
  // full OID.
  const std::string engineTime = ".1.3.6.1.6.3.10.2.1.3.0 = INTEGER: ";
  if (const size_t at = text.find(engineTime); at != std::string::npos)
    text.erase(at + engineTime.size(), text.find('\n', at) - (at + engineTime.size()));
  return text;
}

// Values print as net-snmp prints them: quoted text with \" and \\ escaped,
// hex for bytes that are not text, "" for nothing.
TEST_F(SnmpCommandTest, StringsPrintAsNetSnmpPrintsThem) {
  struct Case {
    std::string arguments;  // type and value for sysName
    // In the first case the value a "b" \c prints as "a \"b\" \\c". Byte 07 is not printable, so
    // that whole value turns to hex, with a space after the last byte too. 0D 0A counts as text
    // and is printed raw, which spreads the answer over two lines.
    std::string printed;
  } cases[] = {
      {"s 'a \"b\" \\c'", "STRING: \"a \\\"b\\\" \\\\c\""},
      {"s ''", "\"\""},
      {"x '41 42 07 43'", "Hex-STRING: 41 42 07 43 "},
      {"x '41 42 0d 0a 43'", "STRING: \"AB\r\nC\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Result set = kvx("snmp set -c private " + host() + " 1.3.6.1.2.1.1.5.0 " + c.arguments);
    EXPECT_EQ(set.exitCode, 0) << set.output;
    EXPECT_EQ(set.output, ".1.3.6.1.2.1.1.5.0 = " + c.printed + "\n");
    // net-snmp's own tool reads the value back, so the expected text is held against the real
    // thing and not just against kvx. -On makes it print numeric OIDs, as kvx does.
    kvx::test::NetSnmpTool snmpget("snmpget", {"-v1", "-c", "public", "-On", host(), "1.3.6.1.2.1.1.5.0"});
    ASSERT_EQ(snmpget.wait(), 0) << snmpget.output();
    EXPECT_EQ(snmpget.answer(), set.output);
  }
}

TEST_F(SnmpCommandTest, SetTakesSeveralObjectsAllOrNone) {
  // The same object is named twice on purpose: the reply lists both bindings, and the later value
  // is the one that stays, as the last check of this test shows.
  Result both = kvx("snmp set -c private " + host() + " 1.3.6.1.2.1.1.5.0 s one 1.3.6.1.2.1.1.5.0 s two");
  EXPECT_EQ(both.exitCode, 0) << both.output;
  EXPECT_EQ(both.output, ".1.3.6.1.2.1.1.5.0 = STRING: \"one\"\n.1.3.6.1.2.1.1.5.0 = STRING: \"two\"\n");

  // sysLocation is read-only here: the agent refuses the whole request.
  Result refused = kvx("snmp set -c private " + host() + " 1.3.6.1.2.1.1.5.0 s three 1.3.6.1.2.1.1.6.0 s x");
  EXPECT_EQ(refused.exitCode, 3) << refused.output;
  EXPECT_NE(refused.output.find("reported noSuchName (2)"), std::string::npos) << refused.output;
  // The error index counts from 1, so object 2 is the second OID of the command.
  EXPECT_NE(refused.output.find("failed object 2: .1.3.6.1.2.1.1.6.0"), std::string::npos) << refused.output;
  // "three" was a valid value for a writable object, yet sysName still reads "two": the refusal of
  // the second object held back the first as well.
  EXPECT_EQ(kvx("snmp get -c public " + host() + " 1.3.6.1.2.1.1.5.0").output, ".1.3.6.1.2.1.1.5.0 = STRING: \"two\"\n");
}

TEST_F(SnmpCommandTest, GetPrintsTheGoodObjectsWhenOneFails) {
  // In SNMPv1 one missing object makes the agent refuse the whole get and return no values.
  // Printing the first and third therefore takes another request without the second.
  Result got = kvx("snmp get " + host() + " public 1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.99.0 1.3.6.1.2.1.1.4.0");
  EXPECT_EQ(got.exitCode, 3) << got.output;
  EXPECT_NE(got.output.find(".1.3.6.1.2.1.1.1.0 = STRING: \"kvx private test agent\"\n"), std::string::npos)
      << got.output;
  EXPECT_NE(got.output.find(".1.3.6.1.2.1.1.4.0 = STRING: \"kvx test\"\n"), std::string::npos) << got.output;
  // The number must be the object's place in the command as typed, even though the failed object
  // is dropped from what is asked afterwards.
  EXPECT_NE(got.output.find("kvx: snmp: " + host() + " reported noSuchName (2): there is no such variable name in "
                            "this MIB; failed object 2: .1.3.6.1.2.1.1.99.0"),
            std::string::npos)
      << got.output;
}

TEST_F(SnmpCommandTest, WalkPrintsWhatSnmpwalkPrints) {
  // The roots cover a subtree, a table column written with a leading dot, and 1.3.6.1.2.1.1.1.0,
  // which is itself a value with nothing below it, so getnext alone would step past it. The last
  // root contains snmpEngineTime, which is why withoutTicks handles it.
  for (const char* root : {"1.3.6.1.2.1.1", ".1.3.6.1.2.1.1.9.1.3", "1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.99", "1.3.6.1.6.3"}) {
    SCOPED_TRACE(root);
    kvx::test::NetSnmpTool snmpwalk("snmpwalk", {"-v1", "-c", "public", "-On", host(), root});
    Result walk = kvx("snmp walk -v1 -c public " + host() + " " + root);
    ASSERT_EQ(snmpwalk.wait(), 0) << snmpwalk.output();
    EXPECT_EQ(walk.exitCode, 0) << walk.output;
    EXPECT_EQ(withoutTicks(walk.output), withoutTicks(snmpwalk.answer()));
  }
  Result counted = kvx("snmp walk " + host() + " public 1.3.6.1.2.1.1.9.1.3 -Cp");
  EXPECT_NE(counted.output.find(".1.3.6.1.2.1.1.9.1.3.1 = STRING: "), std::string::npos) << counted.output;
  // The count line ends in a newline too, hence the minus one: three values give four newlines and
  // "Variables found: 3". This relies on each value taking exactly one line.
  const size_t lines = static_cast<size_t>(std::count(counted.output.begin(), counted.output.end(), '\n'));
  EXPECT_EQ(counted.output.substr(counted.output.rfind("Variables found: ")),
            "Variables found: " + std::to_string(lines - 1) + "\n");
}

TEST_F(SnmpCommandTest, ExitCodesTellWhatWentWrong) {
  struct Case {
    std::string arguments;
    // 1 stands for a host that cannot be resolved, 2 for a command line kvx rejects, 3 for an
    // error the agent reported and 4 for no answer. The agent drops a request with a wrong
    // community silently, so that case ends as a timeout and not as a reported error.
    int exitCode;
    std::string expected;
  } cases[] = {
      {"snmp get " + host() + " public 1.3.6.1.2.1.1.99.0", 3, "reported noSuchName (2)"},
      {"snmp get --retries 0 --timeout 50 " + host() + " wrong 1.3.6.1.2.1.1.1.0", 4, "Timeout: No Response from"},
      {"snmp walk -r 0 -t 0.05 " + host() + " wrong 1.3.6.1.2.1.1", 4, "Timeout: No Response from"},
      {"snmp set " + host() + " private 1.3.6.1.2.1.1.5.0 i 1", 3, "reported badValue (3)"},
      {"snmp set " + host() + " private 1.3.6.1.2.1.1.5.0 q 1", 2, "bad type \"q\""},
      {"snmp set " + host() + " private 1.3.6.1.2.1.1.5.0 s", 2, "a VALUE is needed"},
      {"snmp get " + host() + " public 1.3.x", 2, "bad OID"},
      {"snmp get -t x " + host() + " public 1.3.6", 2, "-t takes seconds"},
      {"snmp walk " + host() + " public 1.3.6 1.3.7", 2, "walk takes one OID"},
      {"snmp get no-such-host.invalid public 1.3.6", 1, "unknown host"},
      {"snmp fetch " + host(), 2, "kvx: snmp: unknown command 'fetch'"},
  };
  for (const Case& c : cases) {
    Result result = kvx(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(c.expected), std::string::npos) << c.arguments << "\n" << result.output;
  }
}

// --- a stand-in agent whose replies are made by the test ------------------------

// The raw BER of one element starting at `at`, and where its content starts.
size_t elementEnd(const Bytes& bytes, size_t at, size_t* content) {
  size_t length = bytes.at(at + 1);
  size_t start = at + 2;
  // With the top bit set, the low seven bits say how many big-endian length bytes follow. For 30
  // 82 01 0A there are two, giving 0x010A = 266; the content starts at offset 4 and the element
  // ends at 270. Below 0x80 the byte is the length itself.
  if (length & 0x80) {
    const size_t lengthBytes = length & 0x7F;
    length = 0;
    for (size_t i = 0; i < lengthBytes; ++i) length = length << 8 | bytes.at(start + i);
    start += lengthBytes;
  }
  if (content) *content = start;
  return start + length;
}

// A request's id and bindings elements, as the agent received them.
struct RequestParts {
  Bytes id;
  Bytes bindings;
};

RequestParts partsOf(const Bytes& request) {
  // Passing &at moves into an element, assigning the result moves over it. Doing both with one
  // variable works because the offset is passed by value.
  size_t at = 0;
  elementEnd(request, 0, &at);             // the message SEQUENCE
  at = elementEnd(request, at, nullptr);   // version
  at = elementEnd(request, at, nullptr);   // community
  elementEnd(request, at, &at);            // the PDU
  const size_t idEnd = elementEnd(request, at, nullptr);
  RequestParts parts;
  parts.id.assign(request.begin() + static_cast<long>(at), request.begin() + static_cast<long>(idEnd));
  at = elementEnd(request, idEnd, nullptr);  // error status
  at = elementEnd(request, at, nullptr);     // error index
  // The bindings are the last element of the PDU, and the PDU the last of the message, so they run
  // to the end of the bytes.
  parts.bindings.assign(request.begin() + static_cast<long>(at), request.end());
  return parts;
}

// A reply of PDU type `tag` with the request's id, no error and the given
// bindings element.
Bytes replyOf(uint8_t tag, const RequestParts& request, const Bytes& bindings) {
  // Version 0 is SNMPv1. The id is copied from the request because a manager matches replies to
  // requests by it; with a different id the later checks would not be reached.
  return seq(cat({integer(0), octets("public"), tlv(tag, cat({request.id, integer(0), integer(0), bindings}))}));
}

// A bindings element: each OID (BER content in hex) with the text "x".
Bytes bindingsOf(std::initializer_list<const char*> oids) {
  Bytes all;
  // Each binding is a SEQUENCE of name and value. With no OIDs the loop does nothing and the
  // result is an empty SEQUENCE, which is still a well-formed list.
  for (const char* oid : oids) all = cat({all, seq(cat({tlv(0x06, hex(oid)), octets("x")}))});
  return seq(all);
}

// The first byte packs the first two numbers: 1 * 40 + 3 = 43 = 0x2B.
constexpr const char* kSysDescr = "2B 06 01 02 01 01 01 00";     // 1.3.6.1.2.1.1.1.0
constexpr const char* kSysObjectId = "2B 06 01 02 01 01 02 00";  // 1.3.6.1.2.1.1.2.0

// Answers the first request it receives, on its own thread, with what the
// script makes of it; keeps the request.
class StandInAgent {
public:
  using Script = std::function<Bytes(const RequestParts&)>;

  explicit StandInAgent(Script script)
      : thread_([this, script = std::move(script)] {
          // The wait is bounded, so if kvx sends nothing the thread ends without a reply and the
          // join in the destructor still returns.
          request_ = endpoint_.receive(5s);
          if (request_) endpoint_.reply(script(partsOf(*request_)));
        }) {}
  // The thread uses the members through this, so it must finish before they are destroyed.
  ~StandInAgent() { thread_.join(); }
  // The running thread holds this object's address, so the object must stay where it was built.
  StandInAgent(const StandInAgent&) = delete;
  StandInAgent& operator=(const StandInAgent&) = delete;

  std::string host() const { return "127.0.0.1:" + std::to_string(endpoint_.port()); }

private:
  kvx::test::UdpEndpoint endpoint_;
  std::optional<Bytes> request_;
  // Must stay the last member: members are built in declaration order, and the thread uses
  // endpoint_ and request_ as soon as it starts.
  std::thread thread_;
};

// Needs no snmpd, so these tests also run where it is not installed.
class SnmpReplyCheckTest : public ::testing::Test {
protected:
  kvx::test::TestInstance instance_;
};

TEST_F(SnmpReplyCheckTest, RepliesThatDoNotAnswerTheRequestAreRefused) {
  struct Case {
    const char* name;
    std::string command;  // before the host
    std::string objects;  // after the community
    // The wrong PDU types carry the request's own id and bindings, so the type is the only thing
    // to object to. The remaining cases have the right type and differ only in the number, names
    // or order of the bindings.
    StandInAgent::Script reply;
    std::string expected;
  } cases[] = {
      {"a GetRequest back", "get", "1.3.6.1.2.1.1.1.0",
       [](const RequestParts& r) { return replyOf(0xA0, r, r.bindings); },
       "it is PDU type 0xA0, not a GetResponse (0xA2)"},
      {"a SetRequest back", "set", "1.3.6.1.2.1.1.5.0 s v",
       [](const RequestParts& r) { return replyOf(0xA3, r, r.bindings); },
       "it is PDU type 0xA3, not a GetResponse (0xA2)"},
      {"a GetNextRequest back", "getnext", "1.3.6.1.2.1.1.1.0",
       [](const RequestParts& r) { return replyOf(0xA1, r, r.bindings); },
       "it is PDU type 0xA1, not a GetResponse (0xA2)"},
      {"two bindings for one", "get", "1.3.6.1.2.1.1.1.0",
       [](const RequestParts& r) { return replyOf(0xA2, r, bindingsOf({kSysDescr, kSysObjectId})); },
       "2 bindings for the 1 asked for"},
      {"one binding for two", "get", "1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.2.0",
       [](const RequestParts& r) { return replyOf(0xA2, r, bindingsOf({kSysDescr})); },
       "1 binding for the 2 asked for"},
      {"no bindings at all", "getnext", "1.3.6.1.2.1.1.1.0",
       [](const RequestParts& r) { return replyOf(0xA2, r, bindingsOf({})); }, "0 bindings for the 1 asked for"},
      {"another object", "get", "1.3.6.1.2.1.1.1.0",
       [](const RequestParts& r) { return replyOf(0xA2, r, bindingsOf({kSysObjectId})); },
       "binding 1 is .1.3.6.1.2.1.1.2.0, not .1.3.6.1.2.1.1.1.0"},
      {"the objects swapped", "get", "1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.2.0",
       [](const RequestParts& r) { return replyOf(0xA2, r, bindingsOf({kSysObjectId, kSysDescr})); },
       "binding 1 is .1.3.6.1.2.1.1.2.0, not .1.3.6.1.2.1.1.1.0"},
      {"a set answered on another object", "set", "1.3.6.1.2.1.1.1.0 s v",
       [](const RequestParts& r) { return replyOf(0xA2, r, bindingsOf({kSysObjectId})); },
       "binding 1 is .1.3.6.1.2.1.1.2.0, not .1.3.6.1.2.1.1.1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInAgent agent(c.reply);
    // The agent answers just one request, so a retry could gain nothing.
    Result result = kvx("snmp " + c.command + " --retries 0 --timeout 3000 " + agent.host() + " public " + c.objects);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("does not answer the request: " + c.expected), std::string::npos) << result.output;
    // Every printed binding contains " = ", so its absence shows that no part of the refused reply
    // was printed.
    EXPECT_EQ(result.output.find(" = "), std::string::npos) << "printed as an answer:\n" << result.output;
  }
}

// A getnext reply properly names a different object from the one asked for, so the name comparison
// made for get and set must not be applied to it; only the count can be checked.
TEST_F(SnmpReplyCheckTest, RepliesThatAnswerTheRequestArePrinted) {
  struct Case {
    const char* name;
    std::string command;
    std::string objects;
    StandInAgent::Script reply;
    std::string expected;
  } cases[] = {
      {"get", "get", "1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.2.0",
       [](const RequestParts& r) { return replyOf(0xA2, r, bindingsOf({kSysDescr, kSysObjectId})); },
       ".1.3.6.1.2.1.1.1.0 = STRING: \"x\"\n.1.3.6.1.2.1.1.2.0 = STRING: \"x\"\n"},
      {"getnext names the next object", "getnext", "1.3.6.1.2.1.1.1.0",
       [](const RequestParts& r) { return replyOf(0xA2, r, bindingsOf({kSysObjectId})); },
       ".1.3.6.1.2.1.1.2.0 = STRING: \"x\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInAgent agent(c.reply);
    Result result = kvx("snmp " + c.command + " --retries 0 --timeout 3000 " + agent.host() + " public " + c.objects);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, c.expected);
  }
}

TEST_F(SnmpReplyCheckTest, ObjectIdentifiersTheWireCannotCarryAreRefusedBeforeSending) {
  // The first two numbers travel as first * 40 + second.
  struct Case {
    // Packed this way, 0.40 would go out as 40 and read back as 1.0, and 1.40 as 80, which reads
    // back as 2.0. 4294967295 is the largest 32-bit number, where the multiplication would
    // overflow. Bad OIDs also stand second in a list and as the value of a set, since those are
    // encoded too.
    std::string arguments;  // after the host and community
    std::string expected;
  } cases[] = {
      {"get 3.6.1", "the first number must be 0, 1 or 2"},
      {"get 4294967295.1", "the first number must be 0, 1 or 2"},
      {"get 0.40", "after 0 the second number must be below 40"},
      {"get 1.3.6.1.2.1.1.1.0 1.40.1", "after 1 the second number must be below 40"},
      {"getnext 1.99", "after 1 the second number must be below 40"},
      {"set 1.3.6.1.2.1.1.5.0 o 3.1", "the first number must be 0, 1 or 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    kvx::test::UdpEndpoint agent;
    // Cuts the case at its first space so that options, host and community fit between. "get
    // 3.6.1" gives "get" and " 3.6.1", the latter keeping its leading space.
    const size_t space = c.arguments.find(' ');
    Result result = kvx("snmp " + c.arguments.substr(0, space) + " --retries 0 --timeout 50 127.0.0.1:" +
                        std::to_string(agent.port()) + " public" + c.arguments.substr(space));
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find("bad OID"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
    // The socket was open before kvx ran and kvx has already ended, so a datagram it had sent
    // would be waiting here.
    EXPECT_FALSE(agent.receive(100ms).has_value()) << "sent all the same";
  }
  // A first arc of 2 takes any second one, and goes out.
  kvx::test::UdpEndpoint agent;
  // 2 * 40 + 999 = 1079 is unambiguous because only a first number of 2 can give 80 or more. It
  // needs two bytes on the wire, 88 37. Nothing replies, so the timeout shows the OID passed the
  // check, and the receive below shows it was sent.
  Result result =
      kvx("snmp get --retries 0 --timeout 50 127.0.0.1:" + std::to_string(agent.port()) + " public 2.999.1");
  EXPECT_NE(result.output.find("Timeout"), std::string::npos) << result.output;
  EXPECT_TRUE(agent.receive(100ms).has_value());
}

}  // namespace
