// A field fed by a LABEL connection: a label scanned by `kvx scan` in
// another process reaches the field through the reader engine, wrapped in
// the preamble the device's own agent serves (`kvx device start` in the
// test's instance).
#include <QLineEdit>

#include "devapi_test_support.h"
#include "kvx/com/runtime.h"
#include "kvx/platform/clock.h"
#include "private_snmpd.h"
#include "run_program.h"
#include "screen_test_support.h"

namespace kvx::test {
namespace {

ProgramRun kvx(const std::string& arguments) { return runProgram(KVX_PROGRAM, arguments); }

class ScreenLabelTest : public ScreenTest {
protected:
  void SetUp() override {
    if (PrivateSnmpd::program().empty()) GTEST_SKIP() << "net-snmp's snmpd is needed";
    ScreenTest::SetUp();
    ProgramRun run = kvx(std::string("reg import '") + KVX_DEFAULT_DEVICE_REG + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = runProgram(KVX_REGSVR_PROGRAM, std::string("'") + READER_ENGINE_PATH + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = kvx("reg set 'HKLM\\Software\\Velmora\\SNMP' AgentPort REG_DWORD " + std::to_string(freeUdpPort()));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = kvx("device start");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    deviceStarted_ = true;
    // The wedge sub-agent registers a moment after the agent starts.
    for (int i = 0; i < 200 && KVXWedgeSetPreamble(u"SCANNER1", u"P:") != dst::kSuccess; ++i)
      platform::sleepMilliseconds(100);
    ASSERT_EQ(KVXWedgeSetPostamble(u"SCANNER1", u""), dst::kSuccess);
    ASSERT_EQ(com::CoInitializeEx(nullptr, com::COINIT_MULTITHREADED), com::S_OK);
    comStarted_ = true;
  }
  void TearDown() override {
    if (IsSkipped() && !deviceStarted_) return;
    ScreenTest::TearDown();
    if (comStarted_) com::CoUninitialize();
    if (deviceStarted_) (void)kvx("device stop");
  }

  bool deviceStarted_ = false;
  bool comStarted_ = false;
};

TEST_F(ScreenLabelTest, AScannedLabelEndsTheWaitWithItsPreambleAndConnection) {
  uint32_t id = 0;
  ASSERT_EQ(KVXOpenConnectionEx(devapi::kOriginLabel, u"SCANNER1", 0, nullptr, &id), dst::kSuccess);
  char16_t buffer[64] = {};
  uint32_t from = 0;
  ASSERT_EQ(KVXReceiveFieldEx(screen_, id, kNoTimeout, 0, 0x2000, fieldSizes(30), &from, buffer), kKeyOrdinary);
  // The engine keeps what is scanned before the field's Read begins, so the
  // label may come at any time once the call waits.
  std::thread scanner([] {
    if (!untilWaiting()) return;
    const ProgramRun run = kvx("scan SCANNER1 '4006381333931'");
    EXPECT_EQ(run.exitCode, 0) << run.output;
  });
  EXPECT_EQ(KVXReceiveFieldEx(screen_, id, 20000, 0, 0x2000, fieldSizes(30), &from, buffer), kKeyData);
  scanner.join();
  EXPECT_EQ(std::u16string(buffer), u"P:4006381333931");
  EXPECT_EQ(from, id);
  EXPECT_EQ(onScreen([](Screen& screen) {
              return qobject_cast<QLineEdit*>(screen.itemAtCursor(ItemKind::Field)->control.data())->text();
            }),
            QStringLiteral("P:4006381333931"));
}

}  // namespace
}  // namespace kvx::test
