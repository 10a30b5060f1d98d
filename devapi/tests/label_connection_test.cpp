// LABEL connections end to end: the reader device opened through the real
// reader engine (registered by kvx-regsvr), labels scanned by `kvx scan` in
// another process, and the wedge preamble and postamble served by the
// device's own agent (`kvx device start` in the suite's instance, on a free
// port).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "connection_table.h"
#include "devapi_test_support.h"
#include "kvx/com/runtime.h"
#include "kvx/platform/clock.h"
#include "kvx/reader/device_channel.h"
#include "kvx/reader/engine_codes.h"
#include "kvx/reader/symbologies.h"
#include "private_snmpd.h"
#include "receive_cancel.h"
#include "run_program.h"
#include "test_window.h"

namespace kvx::test {
namespace {

using namespace kvx::devapi;
namespace r = kvx::reader;

ProgramRun kvx(const std::string& arguments) { return runProgram(KVX_PROGRAM, arguments); }

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A label pulled on SCANNER1 by kvx in another process; true when the
// engine took it.
bool scan(const std::string& text, const std::string& options = "") {
  const ProgramRun run = kvx("scan SCANNER1 '" + text + "' " + options);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return run.exitCode == 0;
}

// Whether a Read of SCANNER1 waits in the engine (asked through the
// device's inbox, as kvx scan --status does).
bool readPending() {
  r::DeviceChannel::ConnectError error{};
  r::DeviceChannel channel = r::DeviceChannel::connect(u"SCANNER1", &error);
  if (error != r::DeviceChannel::ConnectError::None) return false;
  const r::StatusResult status = channel.status(10000);
  return status.delivery == r::Delivery::Answered && status.status.readPending != 0;
}

// Waits (bounded, so a fault fails instead of hanging) until the engine
// says a Read is pending, or, with `pending` false, that none is.
bool waitForReadPending(bool pending) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    if (readPending() == pending) return true;
    platform::sleepMilliseconds(5);
  }
  return false;
}

void setAmbles(const char16_t* preamble, const char16_t* postamble) {
  ASSERT_EQ(KVXWedgeSetPreamble(u"SCANNER1", preamble), dst::kSuccess);
  ASSERT_EQ(KVXWedgeSetPostamble(u"default", postamble), dst::kSuccess);
}

// One device for the whole suite: the shipped registry, the engine
// registered, and the agent with the wedge sub-agent running.
class LabelConnectionTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (PrivateSnmpd::program().empty()) return;
    instance_ = new TestInstance;
    ProgramRun run = kvx(std::string("reg import '") + KVX_DEFAULT_DEVICE_REG + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = runProgram(KVX_REGSVR_PROGRAM, std::string("'") + READER_ENGINE_PATH + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = kvx("reg set 'HKLM\\Software\\Velmora\\SNMP' AgentPort REG_DWORD " + std::to_string(freeUdpPort()));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = kvx("device start");
    ASSERT_EQ(run.exitCode, 0) << run.output << readFile(instance_->home() / "log" / "supervisor.log");
    // The wedge sub-agent registers a moment after the agent starts.
    char16_t text[kWedgeTextCharacters];
    for (int i = 0; i < 200 && KVXWedgeGetPreamble(u"SCANNER1", text) != dst::kSuccess; ++i)
      platform::sleepMilliseconds(100);
    deviceRunning_ = KVXWedgeGetPreamble(u"SCANNER1", text) == dst::kSuccess;
  }
  static void TearDownTestSuite() {
    if (!instance_) return;
    (void)kvx("device stop");
    delete instance_;
    instance_ = nullptr;
  }

  void SetUp() override {
    if (PrivateSnmpd::program().empty()) GTEST_SKIP() << "net-snmp's snmpd is needed";
    ASSERT_TRUE(deviceRunning_) << readFile(instance_->home() / "log" / "wedge.log");
    ASSERT_EQ(com::CoInitializeEx(nullptr, com::COINIT_MULTITHREADED), com::S_OK);
    setAmbles(u"", u"");
  }
  void TearDown() override {
    KVXCloseAllConnections();
    com::CoUninitialize();
  }

  uint32_t open(const char16_t* device = u"SCANNER1") {
    uint32_t id = 0;
    EXPECT_EQ(KVXOpenConnectionEx(kOriginLabel, device, 0, nullptr, &id), dst::kSuccess);
    return id;
  }

  static inline TestInstance* instance_ = nullptr;
  static inline bool deviceRunning_ = false;
};

TEST_F(LabelConnectionTest, ASynchronousReceiveWrapsTheLabelInTheDevicesPreambleAndPostamble) {
  const uint32_t id = open();
  ASSERT_NE(id, 0u);
  const struct {
    const char16_t* preamble;
    const char16_t* postamble;
    std::string label;
    std::string scanOptions;
    std::u16string expected;
    uint32_t symbology;
    uint32_t dataType;
  } cases[] = {
      {u"\\r", u"END", "4006381333931", "--symbology EAN-13", u"\r4006381333931END", r::symbology::kEan13,
       r::data_type::kText},
      {u"", u"", "Velmora-0042", "", u"Velmora-0042", r::symbology::kCode128, r::data_type::kText},
      {u"<stx>", u"\\t", "LOT 4711", "--symbology qr --data-type binary", u"<stx>LOT 4711\t", r::symbology::kQrCode,
       r::data_type::kBinary},
      {u"\\x", u"\\\\", "caf\u00e9", "", u"\\xcaf\u00e9\\", r::symbology::kCode128, r::data_type::kText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    setAmbles(c.preamble, c.postamble);
    // Read-ahead keeps the label until the receive asks for it.
    ASSERT_TRUE(scan(c.label, c.scanOptions));
    InputRecord record{};
    ASSERT_EQ(KVXReceiveInputEx(nullptr, id, 10000, &record), dst::kSuccess);
    EXPECT_EQ(std::u16string(record.data, record.dataLength), c.expected);
    EXPECT_EQ(record.data[record.dataLength], u'\0');
    EXPECT_EQ(record.symbology, c.symbology);
    EXPECT_EQ(record.dataType, c.dataType);
    EXPECT_EQ(record.kind, kOriginLabel);
    EXPECT_EQ(record.connectionId, id);
    EXPECT_EQ(descriptionOf(record), "LABEL,SCANNER1");
  }

  // A label that comes while the receive waits in the engine.
  setAmbles(u"[", u"]");
  std::thread trigger([] {
    if (waitForReadPending(true)) scan("late");
  });
  InputRecord record{};
  EXPECT_EQ(KVXReceiveInputEx(nullptr, id, 20000, &record), dst::kSuccess);
  trigger.join();
  EXPECT_EQ(dataOf(record), "[late]");
}

TEST_F(LabelConnectionTest, AWindowGetsEachLabelWithItsRecordAndArmsTheNext) {
  const uint32_t id = open(u"default");
  ASSERT_NE(id, 0u);
  setAmbles(u"\\n", u"");
  struct Got {
    std::string data;
    uint32_t symbology;
    uint32_t connectionId;
    const InputRecord* address;
  };
  std::vector<Got> got;
  WindowScript script;
  script.handler = [&](HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != kInputMessage) return std::nullopt;
    EXPECT_EQ(wParam, dst::kSuccess);
    const auto* record = reinterpret_cast<const InputRecord*>(lParam);
    got.push_back({dataOf(*record), record->symbology, record->connectionId, record});
    if (got.size() == 2) platform::postQuitMessage(0);
    else EXPECT_EQ(KVXReceiveInputEx(window, id, -1, nullptr), dst::kSuccess);
    return 0;
  };
  HWND window = createTestWindow(script);
  ASSERT_TRUE(scan("first", "--symbology code39"));
  ASSERT_EQ(KVXReceiveInputEx(window, id, -1, nullptr), dst::kSuccess);
  std::thread trigger([] { scan("second", "--symbology ean8"); });
  {
    Watchdog watchdog("two labels in window mode");
    EXPECT_EQ(runMessageLoop(), 0);
  }
  trigger.join();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data, "\nfirst");
  EXPECT_EQ(got[0].symbology, r::symbology::kCode39);
  EXPECT_EQ(got[1].data, "\nsecond");
  EXPECT_EQ(got[1].symbology, r::symbology::kEan8);
  for (const Got& one : got) EXPECT_EQ(one.connectionId, id);
  // lParam is the connection's own record.
  EXPECT_EQ(got[0].address, &connectionTable().select(id).front()->input);
  platform::destroyWindow(window);
}

// A Read that ends without a label: a synchronous caller gets the engine's
// code, a window only that the receive failed.
TEST_F(LabelConnectionTest, AReadThatTimesOutFailsWithTheEnginesCodeOnlyForASynchronousCaller) {
  const uint32_t id = open();
  ASSERT_NE(id, 0u);
  InputRecord record{};
  EXPECT_EQ(KVXReceiveInputEx(nullptr, id, 100, &record), r::codes::kTimedOut);

  std::atomic<int> messages{0};
  std::atomic<WPARAM> result{0};
  std::atomic<LPARAM> detail{-1};
  WindowScript script;
  script.handler = [&](HWND, uint32_t message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != kInputMessage) return std::nullopt;
    ++messages;
    result = wParam;
    detail = lParam;
    platform::postQuitMessage(0);
    return 0;
  };
  HWND window = createTestWindow(script);
  ASSERT_EQ(KVXReceiveInputEx(window, id, 100, nullptr), dst::kSuccess);
  {
    Watchdog watchdog("a timed-out label receive in window mode");
    runMessageLoop();
  }
  EXPECT_EQ(messages.load(), 1);
  EXPECT_EQ(result.load(), dst::kFailed);
  EXPECT_EQ(detail.load(), 0);
  platform::destroyWindow(window);
}

// Closing while the receive waits in a Read with no timeout ends that Read
// before the reader is let go: the close returns, and the device is free
// for the next open at once.
TEST_F(LabelConnectionTest, ClosingEndsAReadThatWaitsWithoutATimeout) {
  const uint32_t id = open();
  ASSERT_NE(id, 0u);
  WindowScript script;
  HWND window = createTestWindow(script);
  ASSERT_EQ(KVXReceiveInputEx(window, id, -1, nullptr), dst::kSuccess);
  ASSERT_TRUE(waitForReadPending(true));
  const std::weak_ptr<ConnectionRecord> record = connectionTable().select(id).front();
  {
    Watchdog watchdog("closing a label connection whose receive waits");
    EXPECT_EQ(KVXCloseConnectionsEx(id), 0u);
  }
  // The receive thread has ended and let go of the record: no thread is
  // left in a Read of a reader that closing released.
  EXPECT_TRUE(record.expired());
  EXPECT_FALSE(script.received(kInputMessage)) << "a closed connection delivers nothing";
  const uint32_t again = open();
  EXPECT_EQ(again, id);
  platform::destroyWindow(window);
}

TEST_F(LabelConnectionTest, ACancelledReadDeliversNothingAndTheNextReceiveGetsTheNextLabel) {
  const uint32_t id = open();
  ASSERT_NE(id, 0u);
  std::vector<std::string> got;
  WindowScript script;
  script.handler = [&](HWND, uint32_t message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != kInputMessage) return std::nullopt;
    got.push_back(wParam == dst::kSuccess ? dataOf(*reinterpret_cast<const InputRecord*>(lParam)) : "failure");
    platform::postQuitMessage(0);
    return 0;
  };
  HWND window = createTestWindow(script);
  ASSERT_EQ(KVXReceiveInputEx(window, id, -1, nullptr), dst::kSuccess);
  ASSERT_TRUE(waitForReadPending(true));
  cancelReceives(id);
  ASSERT_TRUE(waitForReadPending(false)) << "the engine's Read was not ended";
  ASSERT_TRUE(scan("after"));
  ASSERT_EQ(KVXReceiveInputEx(window, id, -1, nullptr), dst::kSuccess);
  {
    Watchdog watchdog("the receive after a cancel");
    runMessageLoop();
  }
  EXPECT_EQ(got, std::vector<std::string>{"after"});
  platform::destroyWindow(window);
}

TEST_F(LabelConnectionTest, OpensThatFailTakeNoId) {
  const struct {
    const char16_t* device;
    bool inApartment;
    uint32_t expected;
  } cases[] = {
      {u"NOSUCHDEVICE", true, dst::kReaderOpenRefused},
      {u"SCANNER1", false, dst::kReaderCreateFailed},  // COM is the caller's to start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::utf16ToUtf8(c.device));
    uint32_t id = 77;
    uint32_t result = 0;
    std::thread opener([&] {
      if (c.inApartment) (void)com::CoInitializeEx(nullptr, com::COINIT_MULTITHREADED);
      result = KVXOpenConnectionEx(kOriginLabel, c.device, 0, nullptr, &id);
      if (c.inApartment) com::CoUninitialize();
    });
    opener.join();
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(id, 77u);
  }
  EXPECT_EQ(open(), 1u) << "no ID was used";
}

}  // namespace
}  // namespace kvx::test
