// kvx connect label as a user runs it: the reader engine registered, the
// device's agent with the wedge sub-agent started by kvx device on a free
// port, labels pulled by kvx scan while kvx connect waits for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "kvx/platform/clock.h"
#include "private_snmpd.h"
#include "run_kvx.h"
#include "test_instance.h"

namespace kvx::test {
namespace {

constexpr int kScanNotOpen = 5;  // kvx scan: no application has the device open

// A program of the test that runs while the test goes on; its output is
// collected when it ends.
class Background {
public:
  explicit Background(const std::string& arguments)
      : pipe_(popen(("'" KVX_PROGRAM "' " + arguments + " 2>&1").c_str(), "r")) {}
  ~Background() {
    if (pipe_) finish();
  }
  KvxResult finish() {
    KvxResult result{-1, {}};
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe_)) > 0) result.output.append(buffer, n);
    const int status = pclose(pipe_);
    pipe_ = nullptr;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

private:
  FILE* pipe_;
};

// Scans once the label connection in the other process has the device
// open (until then kvx scan finds nobody to give the label to).
KvxResult scanWhenOpen(const std::string& arguments) {
  KvxResult run{-1, {}};
  for (int attempt = 0; attempt < 200; ++attempt) {
    run = runKvx("scan " + arguments);
    if (run.exitCode != kScanNotOpen) break;
    platform::sleepMilliseconds(50);
  }
  return run;
}

// The shipped registry and the reader engine registered.
class ConnectLabelTest : public ::testing::Test {
protected:
  void SetUp() override {
    const KvxResult imported = runKvx(std::string("reg import '") + KVX_DEFAULT_DEVICE_REG + "'");
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    const ProgramRun registered = runProgram(KVX_REGSVR_PROGRAM, "'" READER_ENGINE_PATH "'");
    ASSERT_EQ(registered.exitCode, 0) << registered.output;
  }

  TestInstance instance_;
};

// ... and the device's agent running, with a preamble and postamble set.
class ConnectLabelDeviceTest : public ConnectLabelTest {
protected:
  void SetUp() override {
    if (PrivateSnmpd::program().empty()) GTEST_SKIP() << "net-snmp's snmpd is needed";
    ConnectLabelTest::SetUp();
    for (const std::string& step :
         {"reg set 'HKLM\\Software\\Velmora\\SNMP' AgentPort REG_DWORD " + std::to_string(freeUdpPort()),
          std::string("device start")}) {
      const KvxResult run = runKvx(step);
      ASSERT_EQ(run.exitCode, 0) << step << "\n" << run.output;
    }
    // The wedge sub-agent registers with the agent a moment after it starts.
    KvxResult set{-1, {}};
    for (int attempt = 0; attempt < 100 && set.exitCode != 0; ++attempt) {
      set = runKvx("wedge set default --preamble '\\r' --postamble END");
      if (set.exitCode != 0) platform::sleepMilliseconds(100);
    }
    ASSERT_EQ(set.exitCode, 0) << set.output;
  }
  void TearDown() override {
    if (!IsSkipped()) (void)runKvx("device stop");
  }
};

TEST_F(ConnectLabelDeviceTest, EachLabelIsALineWithItsSymbologyAndJsonCarriesTheConnection) {
  Background people("connect label default --count 2 --timeout 20000");
  EXPECT_EQ(scanWhenOpen("SCANNER1 4006381333931 --symbology EAN-13").exitCode, 0);
  EXPECT_EQ(runKvx("scan SCANNER1 'tab\there'").exitCode, 0);
  KvxResult run = people.finish();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "[EAN-13] \\r4006381333931END\n[Code 128] \\rtab\\thereEND\n");

  Background json("connect label SCANNER1 --count 1 --timeout 20000 -o json");
  EXPECT_EQ(scanWhenOpen("SCANNER1 'LOT 4711' --symbology qr --data-type binary").exitCode, 0);
  run = json.finish();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const nlohmann::json line = nlohmann::json::parse(run.output);
  EXPECT_EQ(line["text"], "\rLOT 4711END");
  EXPECT_EQ(line["symbology"], "QR Code");
  EXPECT_EQ(line["symbologyCode"], 20);
  EXPECT_EQ(line["dataType"], "binary");
  EXPECT_EQ(line["connId"], 1);
}

TEST_F(ConnectLabelTest, OutcomesAndExitCodes) {
  const struct {
    std::string arguments;
    int exitCode;
    std::string output;
  } cases[] = {
      // A read that ends without a label never asks the agent for anything.
      {"connect label default --timeout 200", 4, "kvx: connect: nothing received within 200 ms\n"},
      {"connect label NOSUCHDEVICE", 1,
       "kvx: connect: can't open reader device NOSUCHDEVICE: 0xC191001A ReaderOpenRefused"},
      {"connect label default 9100", 2, "kvx: connect: label takes no PORT or SERVICE\n"},
      {"connect label default --eom cr", 2, "label takes no --eom"},
      {"connect label default -o yaml", 2, "-o takes json"},
  };
  for (const auto& c : cases) {
    const KvxResult run = runKvx(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.output), std::string::npos) << c.arguments << "\n" << run.output;
  }
}

}  // namespace
}  // namespace kvx::test
