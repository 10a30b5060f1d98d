// A serial scanner on a pseudo-terminal pair: the test writes to the
// master end what a scanner would send; the engine reads the slave end,
// named in the device's registry values, while the device is open.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include "reader_test_support.h"

namespace kvx::reader::test {
namespace {

using namespace kvx::barcode;

class SerialScannerTest : public ReaderEngineTest {
protected:
  void SetUp() override {
    ReaderEngineTest::SetUp();
    char name[256] = {};
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    slaveName_ = name;
  }
  void TearDown() override {
    closeMaster();
    if (slave_ >= 0) ::close(slave_);
    ReaderEngineTest::TearDown();
  }

  void configure(const char16_t* terminator, uint32_t aimPrefix = 0) {
    setDeviceString(u"SCANNER1", u"SerialPort", kvx::platform::utf8ToUtf16(slaveName_));
    setDeviceDword(u"SCANNER1", u"SerialBaud", 19200);
    setDeviceString(u"SCANNER1", u"SerialTerminator", terminator);
    setDeviceDword(u"SCANNER1", u"SerialAimPrefix", aimPrefix);
  }
  // Once the engine has the line open, the test's own slave end is not
  // needed; keeping it would hide the engine's closing of the line.
  ComPtr<IReaderEngine> openWithScanner() {
    auto engine = openEngine(u"SCANNER1");
    ::close(slave_);
    slave_ = -1;
    return engine;
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
};

TEST_F(SerialScannerTest, LabelsFromTheLineReachRead) {
  const struct {
    const char* what;
    const char16_t* terminator;
    std::vector<std::string> writes;
    std::vector<std::string> labels;
  } cases[] = {
      {"CR", u"CR", {"ABC123\r"}, {"ABC123"}},
      {"LF, two in one write", u"LF", {"ONE\nTWO\n"}, {"ONE", "TWO"}},
      {"CRLF split over writes", u"CRLF", {"SPL", "IT-LAB", "EL\r", "\n"}, {"SPLIT-LABEL"}},
      {"binary bytes pass as sent", u"CR", {std::string("A\x01\xFF" "B\r", 5)}, {std::string("A\x01\xFF" "B", 4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    configure(c.terminator);
    {
      auto engine = openWithScanner();
      ASSERT_TRUE(engine);
      for (const std::string& bytes : c.writes) send(bytes);
      for (const std::string& expected : c.labels) {
        const Read read = readLabel(engine.get(), 10000);
        ASSERT_EQ(read.hr, 0);
        EXPECT_EQ(read.bytes, expected);
        EXPECT_EQ(read.info.symbology, symbology::kUnknown);
      }
    }
    // A fresh pair for the next case.
    closeMaster();
    char name[256] = {};
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    slaveName_ = name;
  }
}

TEST_F(SerialScannerTest, AimIdentifiersNameTheSymbologyAndAreStripped) {
  configure(u"CR", 1);
  auto engine = openWithScanner();
  ASSERT_TRUE(engine);
  send("]E05901234123457\r]Q1hello\rplain\r");
  const struct {
    const char* bytes;
    uint32_t symbology;
  } expected[] = {{"5901234123457", symbology::kEan13}, {"hello", symbology::kQrCode}, {"plain", symbology::kUnknown}};
  for (const auto& label : expected) {
    const Read read = readLabel(engine.get(), 10000);
    ASSERT_EQ(read.hr, 0);
    EXPECT_EQ(read.bytes, label.bytes);
    EXPECT_EQ(read.info.symbology, label.symbology);
  }
}

TEST_F(SerialScannerTest, ADisabledScannerRefusesLabelsFromTheLine) {
  configure(u"CR");
  auto engine = openWithScanner();
  ASSERT_TRUE(engine);
  ASSERT_EQ(engine->ControlScanner(VARIANT_FALSE), 0);
  send("IGNORED\r");
  // The line and the inbox are separate paths, so nothing orders the
  // refusal before a status answer: wait until the engine has counted it.
  bool refused = false;
  for (int attempt = 0; attempt < 2000 && !refused; ++attempt) {
    refused = deviceStatus(u"SCANNER1").refused == 1;
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(refused);
  ASSERT_EQ(engine->ControlScanner(VARIANT_TRUE), 0);
  send("TAKEN\r");
  EXPECT_EQ(readLabel(engine.get(), 10000).bytes, "TAKEN");
}

TEST_F(SerialScannerTest, ALostLineLeavesTheOtherSourcesWorking) {
  configure(u"CR");
  auto engine = openWithScanner();
  ASSERT_TRUE(engine);
  send("BEFORE\r");
  EXPECT_EQ(readLabel(engine.get(), 10000).bytes, "BEFORE");
  send("CUT OF");
  closeMaster();  // the scanner goes away mid-label
  bool waiting = false;
  for (int attempt = 0; attempt < 2000 && !waiting; ++attempt) {
    waiting = deviceStatus(u"SCANNER1").serialState == static_cast<uint16_t>(channel::SerialState::Waiting);
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(waiting);
  ASSERT_EQ(sendLabel(u"SCANNER1", "still here"), Outcome::Accepted);
  EXPECT_EQ(readLabel(engine.get(), 0).bytes, "still here");
  EXPECT_EQ(readLabel(engine.get(), 0).hr, engineCode(codes::kTimedOut));  // the cut label is gone
}

TEST_F(SerialScannerTest, AMissingPortIsWaitedForNotFatal) {
  setDeviceString(u"SCANNER1", u"SerialPort", u"/nonexistent/tty");
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  const auto status = deviceStatus(u"SCANNER1");
  EXPECT_EQ(status.serialState, static_cast<uint16_t>(channel::SerialState::Waiting));
  EXPECT_STREQ(status.serialPort, "/nonexistent/tty");
  ASSERT_EQ(sendLabel(u"SCANNER1", "text still works"), Outcome::Accepted);
  EXPECT_EQ(readLabel(engine.get(), 0).bytes, "text still works");
}

}  // namespace
}  // namespace kvx::reader::test
