// The wedge exports against a scripted stand-in agent on the agent port:
// the exact request of each export, the device row, the write community,
// and how each kind of answer becomes a result.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "kvx/devapi.h"
#include "kvx/devapi/wedge_community.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/registry_key.h"
#include "kvx/platform/text.h"
#include "target_test_util.h"
#include "test_instance.h"

namespace {

namespace dst = kvx::status::devapi;
using kvx::platform::RegistryKey;
using kvx::test::Bytes;
using kvx::test::ScriptedAgent;
using kvx::test::UdpEndpoint;

// Tests the wedge exports by pointing the library's agent port, through the registry, at a UDP
// endpoint the test owns. Each export call blocks while a scripted agent decodes its SNMP request
// and sends back a built answer; the test then checks the call's result and the recorded request.
// The registry supplies the device list, whose order gives the row in the OID, and the community
// settings. Tests edit these between calls, so within a test the order of the edits matters.
constexpr char16_t kDevices[] = u"Software\\Velmora\\ADCDevices";

void setValue(const std::u16string& path, const char16_t* name, uint32_t type, const void* data, uint32_t size) {
  RegistryKey key;
  ASSERT_EQ(RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE, path, &key, true), 0u);
  ASSERT_EQ(kvx::platform::regSetValue(key.get(), name, type, data, size), 0u);
}
// The size includes the terminating zero in two-byte units: "S" is stored as 4 bytes.
void setString(const std::u16string& path, const char16_t* name, const std::u16string& text) {
  setValue(path, name, kvx::platform::REG_SZ, text.c_str(), static_cast<uint32_t>((text.size() + 1) * 2));
}
// Devices get their rows in the order they are added, starting at 1, so adding one in a different
// place changes the OIDs the tests expect.
void addDevice(const std::u16string& name) {
  RegistryKey key;
  ASSERT_EQ(RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE, std::u16string(kDevices) + u"\\" + name, &key, true),
            0u);
}

// What the stand-in saw of one request.
struct Seen {
  unsigned char pduType = 0;
  std::string oid;
  std::string community;
  unsigned char valueType = 0;
  int32_t number = 0;
  std::string text;
};

// Copies everything it needs out of the decoded message, which is destroyed on return. Bindings
// are counted from 1.
Seen seen(const Bytes& datagram) {
  Seen s;
  auto message = kvx::test::decode(datagram);
  s.pduType = message->getPDU()->getType();
  int length = 0;
  // The community comes as a buffer with a separate length, and the unique_ptr frees it after the
  // copy.
  std::unique_ptr<unsigned char[]> community(message->getContext()->getValue(&length));
  s.community.assign(reinterpret_cast<const char*>(community.get()), static_cast<size_t>(length));
  kvx_SnmpVarBind* binding = message->getPDU()->getVarBind(1);
  s.oid = kvx::platform::utf16ToUtf8(kvx::test::adopt(binding->getOID()->toString()));
  s.valueType = binding->getVar()->getType();
  // For other value types number stays 0 and text stays empty, which is what the case tables
  // expect in the column that doesn't apply.
  if (s.valueType == kvx::snmp::kTypeInteger) s.number = static_cast<kvx_SnmpInt32*>(binding->getVar())->getValue();
  if (s.valueType == kvx::snmp::kTypeOctetString) {
    auto* octets = static_cast<kvx_SnmpOctStr*>(binding->getVar());
    // An empty octet string skips the copy, so its data pointer isn't used.
    if (octets->getLength()) s.text.assign(reinterpret_cast<const char*>(octets->data()), octets->getLength());
  }
  return s;
}

// The answer to a request: its id and binding OID, the error status, and the
// value the script binds.
Bytes answer(const Bytes& request, uint32_t errorStatus, const std::function<void(kvx_SnmpVarBind&)>& bind) {
  auto in = kvx::test::decode(request);
  kvx_SnmpMsg out;
  // The answer's community differs from the one in the request, and the calls still succeed, so it
  // plays no part in matching.
  out.setContext(new kvx_SnmpCommunityContext(u"x"));
  // The OID is cloned because the decoded request is destroyed when this function returns, while
  // the binding needs an OID of its own.
  auto* binding = new kvx_SnmpVarBind(in->getPDU()->getVarBind(1)->getOID()->clone());
  bind(*binding);
  out.addVarBind(binding);
  auto* pdu = static_cast<kvx_SnmpRRPDU*>(out.getPDU());
  pdu->setType(kvx::snmp::kPduGetResponse);
  // The request id is copied so that the caller can pair the answer with its request.
  pdu->setRRID(static_cast<kvx_SnmpRRPDU*>(in->getPDU())->getRRID());
  pdu->setErrStat(errorStatus);
  return kvx::test::encode(out);
}

class WedgeRequestTest : public ::testing::Test {
protected:
  void SetUp() override {
    const uint32_t port = agent_.port();
    // The endpoint's port is known only at run time, so it is written to the registry before any
    // export is called.
    setValue(u"Software\\Velmora\\SNMP", u"AgentPort", kvx::platform::REG_DWORD, &port, sizeof port);
    // I then S, with S the default: "default" is row 2.
    addDevice(u"I");
    addDevice(u"S");
    // The unnamed value of the devices key names the device that "default" stands for.
    setString(kDevices, u"", u"S");
  }

  // Runs call while the stand-in answers its one request with script.
  uint32_t exchange(const std::function<uint32_t()>& call,
                    const std::function<Bytes(const Bytes&)>& script, Seen* request = nullptr) {
    // The agent must be in place before the call, because the call blocks until it is answered or
    // gives up.
    ScriptedAgent agent(agent_, [&](UdpEndpoint& endpoint, const Bytes& datagram) {
      endpoint.reply(script(datagram));
    });
    const uint32_t result = call();
    // Joined first, so that the recorded requests are complete before they are read.
    agent.join();
    EXPECT_EQ(agent.requests().size(), 1u);
    // The emptiness check keeps a call that sent nothing an ordinary test failure instead of an
    // access to a missing element.
    if (request && !agent.requests().empty()) *request = seen(agent.requests().front());
    return result;
  }
  uint32_t exchangeNull(const std::function<uint32_t()>& call, Seen* request = nullptr) {
    // A null value with error status 0 is enough to make a set succeed; the set exports need no
    // value echoed back.
    return exchange(call, [](const Bytes& r) { return answer(r, 0, [](kvx_SnmpVarBind& b) { b.bindNull(); }); },
                    request);
  }

  kvx::test::TestInstance instance_;
  UdpEndpoint agent_;
};

// The table entries complete this with column and row: "5.1" is column 5 of the first device, "I".
constexpr char kPrefix[] = "1.3.6.1.4.1.79931.15.3.2.1.1.";

TEST_F(WedgeRequestTest, EachSetSendsItsColumnRowAndValue) {
  // 0x02 and 0x04 are the ASN.1 tags for integer and octet string. "default" in any case gives row
  // 2, since "S" is the default device. The preamble's U+00E9 travels as the single byte 0xE9, and
  // an empty postamble is still sent as an octet string.
  const struct {
    const char* name;
    std::function<uint32_t()> call;
    std::string oid;
    unsigned char type;
    int32_t number;
    std::string text;
  } cases[] = {
      {"Enable default", [] { return KVXWedgeEnable(u"default"); }, "2.2", 0x02, 1, ""},
      {"Enable DEFAULT", [] { return KVXWedgeEnable(u"DEFAULT"); }, "2.2", 0x02, 1, ""},
      {"Disable Default", [] { return KVXWedgeDisable(u"Default"); }, "2.2", 0x02, 0, ""},
      {"Disable I", [] { return KVXWedgeDisable(u"I"); }, "2.1", 0x02, 0, ""},
      {"DataGrid", [] { return KVXWedgeSetDataGrid(u"I", u"grid"); }, "5.1", 0x04, 0, "grid"},
      {"Preamble", [] { return KVXWedgeSetPreamble(u"S", u"[\u00e9"); }, "3.2", 0x04, 0, "[\xe9"},
      {"Postamble", [] { return KVXWedgeSetPostamble(u"S", u""); }, "4.2", 0x04, 0, ""},
      {"CodePage", [] { return KVXWedgeSetCodePage(u"I", 437); }, "6.1", 0x02, 437, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seen request;
    EXPECT_EQ(exchangeNull(c.call, &request), dst::kSuccess);
    EXPECT_EQ(request.pduType, kvx::snmp::kPduSetRequest);
    EXPECT_EQ(request.oid, kPrefix + c.oid);
    EXPECT_EQ(request.valueType, c.type);
    EXPECT_EQ(request.number, c.number);
    EXPECT_EQ(request.text, c.text);
    EXPECT_EQ(request.community, "mnbvcxz");
  }
}

TEST_F(WedgeRequestTest, ReadsSendNullAndTakeTheirTypeOnly) {
  const auto integer = [](int32_t v) { return [v](kvx_SnmpVarBind& b) { b.bindInt32(v); }; };
  const auto text = [](std::string t) {
    // The length is passed explicitly so that bytes after an embedded zero are sent too; the
    // postamble case depends on this.
    return [t](kvx_SnmpVarBind& b) { b.bindOctStr(reinterpret_cast<const unsigned char*>(t.data()), int(t.size())); };
  };
  // 7 is a value no answer produces, so a check can tell an output that was left alone from one
  // that was written.
  uint8_t flag = 7;
  uint32_t codePage = 0;
  char16_t buffer[256];
  // Enabled is true only for 1 and disabled only for 0, so an answer of 2 makes both false. Text
  // is widened as in code page 1252, where 0x80 becomes U+20AC, ends at the first zero, and is cut
  // to 255 characters so that its terminator fits in 256. An answer of the wrong type fails, and
  // the flag keeps its 7.
  const struct {
    const char* name;
    std::function<uint32_t()> call;
    std::function<void(kvx_SnmpVarBind&)> bind;
    std::string oid;
    uint32_t result;
    std::function<void()> check;
  } cases[] = {
      {"IsEnabled 1", [&] { return KVXWedgeIsEnabled(u"S", &flag); }, integer(1), "2.2", dst::kSuccess,
       [&] { EXPECT_EQ(flag, 1); }},
      {"IsEnabled 2", [&] { return KVXWedgeIsEnabled(u"S", &flag); }, integer(2), "2.2", dst::kSuccess,
       [&] { EXPECT_EQ(flag, 0); }},
      {"IsDisabled 2", [&] { flag = 7; return KVXWedgeIsDisabled(u"S", &flag); }, integer(2), "2.2", dst::kSuccess,
       [&] { EXPECT_EQ(flag, 0); }},
      {"IsDisabled 0", [&] { return KVXWedgeIsDisabled(u"I", &flag); }, integer(0), "2.1", dst::kSuccess,
       [&] { EXPECT_EQ(flag, 1); }},
      {"CodePage", [&] { return KVXWedgeGetCodePage(u"I", &codePage); }, integer(850), "6.1", dst::kSuccess,
       [&] { EXPECT_EQ(codePage, 850u); }},
      {"Preamble widened", [&] { return KVXWedgeGetPreamble(u"S", buffer); }, text("a\xe9\x80"), "3.2", dst::kSuccess,
       [&] { EXPECT_EQ(std::u16string(buffer), u"a\u00e9\u20ac"); }},
      {"Postamble to its zero", [&] { return KVXWedgeGetPostamble(u"S", buffer); }, text(std::string("ab\0cd", 5)),
       "4.2", dst::kSuccess, [&] { EXPECT_EQ(std::u16string(buffer), u"ab"); }},
      {"DataGrid cut at 255", [&] { return KVXWedgeGetDataGrid(u"I", buffer); }, text(std::string(300, 'g')), "5.1",
       dst::kSuccess, [&] { EXPECT_EQ(std::u16string(buffer), std::u16string(255, u'g')); }},
      {"text for a state", [&] { flag = 7; return KVXWedgeIsEnabled(u"I", &flag); }, text("1"), "2.1", dst::kFailed,
       [&] { EXPECT_EQ(flag, 7); }},
      {"integer for a text", [&] { return KVXWedgeGetDataGrid(u"I", buffer); }, integer(1), "5.1", dst::kFailed, [] {}},
      {"null for a code page", [&] { return KVXWedgeGetCodePage(u"I", &codePage); },
       [](kvx_SnmpVarBind& b) { b.bindNull(); }, "6.1", dst::kFailed, [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seen request;
    EXPECT_EQ(exchange(c.call, [&](const Bytes& r) { return answer(r, 0, c.bind); }, &request), c.result);
    EXPECT_EQ(request.pduType, kvx::snmp::kPduGetRequest);
    EXPECT_EQ(request.oid, kPrefix + c.oid);
    EXPECT_EQ(request.valueType, kvx::snmp::kTypeNull);
    // The outputs are shared by all rows, so each check has to run before the next call overwrites
    // them.
    c.check();
  }
}

TEST_F(WedgeRequestTest, ASetTheAgentRefusesIsReportedWithItsStatus) {
  // The first five statuses have results of their own. 17 has none and is carried in the code: 17
  // is 0x11, the last byte of 0xC1910111.
  const struct {
    uint32_t status;
    uint32_t result;
  } cases[] = {{1, dst::kAgentTooBig}, {2, dst::kAgentNoSuchName}, {3, dst::kAgentBadValue},
               {4, dst::kAgentReadOnly}, {5, dst::kAgentGenErr},   {17, 0xC1910111}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(exchange([] { return KVXWedgeEnable(u"I"); },
                       [&](const Bytes& r) { return answer(r, c.status, [](kvx_SnmpVarBind& b) { b.bindNull(); }); }),
              c.result);
    // Repeated with a text value, since a refused text must be reported just like a refused state.
    EXPECT_EQ(exchange([] { return KVXWedgeSetPreamble(u"I", u"x"); },
                       [&](const Bytes& r) { return answer(r, c.status, [](kvx_SnmpVarBind& b) { b.bindNull(); }); }),
              c.result);
  }
}

TEST_F(WedgeRequestTest, TheWriteCommunityIsReadForEveryCall) {
  const std::u16string security = kvx::devapi::kSecurityPath;
  const auto store = [&](const std::vector<uint8_t>& value) {
    setValue(security, kvx::devapi::kWriteCommunityValue, kvx::platform::REG_BINARY, value.data(),
             static_cast<uint32_t>(value.size()));
  };
  std::vector<uint8_t> wrongLength = kvx::devapi::scrambleCommunity("abcd");
  wrongLength[0] = 9;  // 5 bytes that claim 9
  // The rows build on each other, because no arrange step undoes an earlier one. When the default
  // setting is stored, the malformed value from the row before is still there, so the call falls
  // back and finds "other". An empty value, or one that deciphers to nothing, gives an empty
  // community and no fallback.
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string community;
  } cases[] = {
      {"nothing stored: the shipped default", [] {}, "mnbvcxz"},
      {"the scrambled value", [&] { store(kvx::devapi::scrambleCommunity("s3cret")); }, "s3cret"},
      {"a wrong length byte: the default", [&] { store(wrongLength); }, "mnbvcxz"},
      {"the default setting", [&] { setString(security, kvx::devapi::kDefaultCommunityValue, u"other"); }, "other"},
      {"an empty value", [&] { store({}); }, ""},
      {"a value that deciphers to nothing", [&] { store({0}); }, ""},
      {"another key setting", [&] {
         const std::array<uint8_t, 4> key = {1, 2, 3, 4};
         // The key must be stored first: scrambleCommunity uses the key in force, and the export
         // later deciphers with the same one.
         setValue(security, kvx::devapi::kCommunityKeyValue, kvx::platform::REG_BINARY, key.data(), 4);
         store(kvx::devapi::scrambleCommunity("keyed"));
       }, "keyed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    Seen request;
    EXPECT_EQ(exchangeNull([] { return KVXWedgeDisable(u"I"); }, &request), dst::kSuccess);
    EXPECT_EQ(request.community, c.community);
  }
  // The value is really scrambled, with the key in force: the text is not
  // in it, and another key gives other bytes.
  const std::vector<uint8_t> scrambled = kvx::devapi::scrambleCommunity("keyed");
  // The search starts after the first byte, which holds the length and is no part of the text.
  EXPECT_EQ(std::string(scrambled.begin() + 1, scrambled.end()).find("keyed"), std::string::npos);
  RegistryKey key;
  ASSERT_EQ(RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE, security, &key), 0u);
  // With the stored key gone, communityKey() falls back to the shipped one, and the same text
  // scrambles to different bytes.
  ASSERT_EQ(kvx::platform::regDeleteValue(key.get(), kvx::devapi::kCommunityKeyValue), 0u);
  EXPECT_EQ(kvx::devapi::communityKey(), kvx::devapi::kShippedCommunityKey);
  EXPECT_NE(kvx::devapi::scrambleCommunity("keyed"), scrambled);
}

TEST_F(WedgeRequestTest, RefusedArgumentsAndUnknownDevicesSendNothing) {
  // Both the 64-character name and its 63-character form are registered, so the long one is
  // refused for its length and not for being unknown.
  const std::u16string longName(64, u'n');
  addDevice(longName);
  addDevice(longName.substr(0, 63));
  const std::u16string fits(127, u'x');
  char16_t buffer[256];
  // When several things are wrong, the device decides first: an unknown device with an overlong
  // text reports the device. A null name gets the same result as one that is too long.
  const struct {
    const char* name;
    std::function<uint32_t()> call;
    uint32_t result;
  } cases[] = {
      {"unknown device", [] { return KVXWedgeEnable(u"nope"); }, dst::kNoSuchReaderDevice},
      {"case matters", [] { return KVXWedgeEnable(u"s"); }, dst::kNoSuchReaderDevice},
      {"a 64-character name", [&] { return KVXWedgeEnable(longName.c_str()); }, dst::kDeviceNameTooLong},
      {"a null name", [] { return KVXWedgeEnable(nullptr); }, dst::kDeviceNameTooLong},
      {"a text of 128 bytes", [&] { return KVXWedgeSetPreamble(u"I", (fits + u"x").c_str()); }, dst::kWedgeTextTooLong},
      {"unknown device before the text", [&] { return KVXWedgeSetDataGrid(u"nope", (fits + u"x").c_str()); },
       dst::kNoSuchReaderDevice},
      {"null output", [] { return KVXWedgeGetCodePage(u"I", nullptr); }, dst::kFailed},
      {"unknown device read", [&] { return KVXWedgeGetPostamble(u"nope", buffer); }, dst::kNoSuchReaderDevice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.result);
    // Looks without waiting after each call, so a request is blamed on the case that sent it.
    EXPECT_FALSE(agent_.receive(std::chrono::milliseconds(0))) << "a request was sent";
  }
  // The limits themselves are accepted.
  Seen request;
  EXPECT_EQ(exchangeNull([&] { return KVXWedgeSetPreamble(longName.substr(0, 63).c_str(), fits.c_str()); }, &request),
            dst::kSuccess);
  EXPECT_EQ(request.text, std::string(127, 'x'));
  // Row 4, because "I", "S" and the 64-character name come first; the unusable name still takes up
  // row 3.
  EXPECT_EQ(request.oid, std::string(kPrefix) + "3.4");
}

// Each step takes away more of the registry data than the one before, so the steps can't be
// reordered. The registry's own code has to come through, not the result for an unknown device.
TEST_F(WedgeRequestTest, RegistryFailuresOfTheLookupAreTheRegistryCodes) {
  setValue(kDevices, u"", kvx::platform::REG_DWORD, "\1\0\0\0", 4);
  EXPECT_EQ(KVXWedgeEnable(u"default"), 0xC12E000Du) << "unnamed value not a string";
  RegistryKey devices;
  ASSERT_EQ(RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE, kDevices, &devices), 0u);
  ASSERT_EQ(kvx::platform::regDeleteValue(devices.get(), u""), 0u);
  EXPECT_EQ(KVXWedgeEnable(u"default"), 0xC12E000Cu) << "unnamed value missing";
  // The handle is released before the key it refers to is deleted.
  devices.reset();
  ASSERT_EQ(kvx::platform::regDeleteTree(kvx::platform::HKEY_LOCAL_MACHINE, kDevices), 0u);
  // Here even a device asked for by its own name fails with the registry code, since there is no
  // list to search.
  EXPECT_EQ(KVXWedgeEnable(u"I"), 0xC12E000Eu) << "no ADCDevices key";
}

TEST_F(WedgeRequestTest, NoAnswerIsTheTargetsTimeOutAndNoSecretIsTraced) {
  const std::vector<uint8_t> value = kvx::devapi::scrambleCommunity("t0ps3cret");
  setValue(kvx::devapi::kSecurityPath, kvx::devapi::kWriteCommunityValue, kvx::platform::REG_BINARY, value.data(),
           static_cast<uint32_t>(value.size()));
  // Capturing has to begin before the call whose trace is examined.
  kvx::platform::DebugOutputCapture debug;
  // The stand-in reads and never answers: 1 + 3 retries, then 100.
  EXPECT_EQ(KVXWedgeEnable(u"I"), 100u);
  // Nothing reads the endpoint during the call, so the datagrams queue up there and are counted
  // afterwards.
  int requests = 0;
  while (agent_.receive(std::chrono::milliseconds(0))) ++requests;
  EXPECT_EQ(requests, 4);
  // The trace names the operation and the OID, here column 2 of row 1, which also shows that the
  // capture works and that the two checks below searched real output.
  EXPECT_TRUE(debug.contains("KVXWedge: set 1.3.6.1.4.1.79931.15.3.2.1.1.2.1")) << debug.text();
  EXPECT_FALSE(debug.contains("t0ps3cret")) << debug.text();
  // The built-in default must stay out of the trace as well, not only the stored community.
  EXPECT_FALSE(debug.contains("mnbvcxz")) << debug.text();
}

}  // namespace
