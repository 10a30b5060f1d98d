// `kvx scan` in one process, the engine in another: labels typed on the
// console reach a Read with their symbology, and every way a label can fail
// has its own exit code and words.
#include <future>
#include <nlohmann/json.hpp>

#include "reader_test_support.h"

namespace kvx::reader::test {
namespace {

using namespace kvx::barcode;
using kvx::test::ProgramRun;

// Runs the kvx program to its end in a separate process. Text with spaces or non-ASCII characters
// is put in single quotes by the caller, since all arguments form one string.
ProgramRun kvx(const std::string& arguments) { return kvx::test::runProgram(KVX_PROGRAM, arguments); }

using ScanCommandTest = ReaderEngineTest;

TEST_F(ScanCommandTest, ATypedLabelReachesAReadInTheEngineProcess) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  // The symbology is named here because a typed label otherwise counts as Code 128, as the next
  // test shows.
  const ProgramRun scanned = kvx("scan SCANNER1 4006381333931 --symbology ean-13");
  ASSERT_EQ(scanned.exitCode, 0) << scanned.output;
  EXPECT_NE(scanned.output.find("EAN-13 \"4006381333931\": accepted"), std::string::npos) << scanned.output;
  const Read read = readLabel(engine.get(), 0);
  ASSERT_EQ(read.hr, 0);
  EXPECT_EQ(read.bytes, "4006381333931");
  EXPECT_EQ(read.info.symbology, symbology::kEan13);
  EXPECT_EQ(read.info.dataType, data_type::kText);
}

TEST_F(ScanCommandTest, AWaitingReadGetsTheLabelOfAnotherProcess) {
  // The name default leads to SCANNER1 because the fixture stores that name as the default value
  // of the devices key. The engine and the command both use the alias, while the wait below asks
  // for the real name.
  auto engine = openEngine(u"default");
  ASSERT_TRUE(engine);
  // A timeout of -1 blocks until a label comes, so the Read needs a thread of its own while this
  // one runs the command.
  auto pending = std::async(std::launch::async, [&] { return readLabel(engine.get(), -1); });
  // The label must not be sent before the Read is waiting: read-ahead would simply queue it, and
  // the hand-over to a blocked Read would not be tested.
  ASSERT_TRUE(waitForPendingRead(u"SCANNER1"));
  // The console text is UTF-8, where the accented letter takes the two bytes C3 A9; the Read gets
  // the single byte E9.
  const ProgramRun scanned = kvx("scan default 'Caf\xC3\xA9 au lait'");
  ASSERT_EQ(scanned.exitCode, 0) << scanned.output;
  const Read read = pending.get();
  ASSERT_EQ(read.hr, 0);
  EXPECT_EQ(read.bytes, "Caf\xE9 au lait");  // the device's code page, 1252
  EXPECT_EQ(read.info.symbology, symbology::kCode128);
}

TEST_F(ScanCommandTest, EachFailureHasItsExitCode) {
  // Opened without read-ahead, so a label that finds no waiting Read is dropped instead of queued,
  // which one of the cases needs.
  auto engine = openEngine(u"SCANNER1", kModeNone);
  ASSERT_TRUE(engine);
  const struct {
    const char* what;
    // Run before the command if set. What it changes on the engine stays in force for the later
    // cases, so the order of the table matters.
    std::function<void()> prepare;
    std::string arguments;
    // Code 2 stands for a command line that cannot be used, 5 for a device no application has
    // open, 6 for a scanner or trigger switched off, and 1 for the other failures here.
    int exitCode;
    const char* words;
  } cases[] = {
      {"device not open", {}, "scan SCANNER2 X", 5, "no application has the device open"},
      {"unknown device", {}, "scan SCANNER7 X", 1, "no reader device SCANNER7 (devices: SCANNER1, SCANNER2)"},
      {"no Read waiting without read-ahead", {}, "scan SCANNER1 X", 1, "dropped: no Read was waiting"},
      {"unreadable image", {}, "scan SCANNER1 --image /nonexistent.png", 1, "cannot read the image"},
      {"scanner off", [&] { engine->ControlScanner(VARIANT_FALSE); }, "scan SCANNER1 X", 6, "the scanner is off"},
      {"trigger disabled",
       [&] {
         // The case before left the scanner off. It is turned on again so that the refusal comes
         // from the trigger.
         engine->ControlScanner(VARIANT_TRUE);
         int32_t off = 0;
         engine->SetAttribute(kAttributeTriggerEnable, reinterpret_cast<kvx::com::BYTE*>(&off), 4);
       },
       "scan SCANNER1 X", 6, "the trigger is disabled"},
      {"unknown symbology", {}, "scan SCANNER1 X --symbology code12", 2, "unknown symbology \"code12\""},
      {"not in the code page", {}, "scan SCANNER1 '\xE6\x97\xA5'", 2, "code page 1252"},
      {"empty label", {}, "scan SCANNER1 ''", 2, "TEXT is empty"},
      {"no label at all", {}, "scan SCANNER1", 2, "give TEXT or --image"},
      {"both text and image", {}, "scan SCANNER1 X --image a.png", 2, "not both"},
      {"image that is not there", {}, "scan SCANNER2 --image /nonexistent.png", 5, "no application"},
  };
  // The last case names a missing picture on a closed device and expects code 5, not the 1 that
  // the open SCANNER1 gives: the device is checked before the picture is read.
  for (const auto& c : cases) {
    if (c.prepare) c.prepare();
    const ProgramRun run = kvx(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(c.words), std::string::npos) << c.what << "\n" << run.output;
  }
}

TEST_F(ScanCommandTest, StatusTellsOpenFromClosedAndShowsTheQueue) {
  // SCANNER2 gets a serial port but is never opened, so its line in the status must come from the
  // registry. No baud rate or terminator is set, hence the defaults of 9600 and CR expected below.
  setDeviceString(u"SCANNER2", u"SerialPort", u"/dev/ttyUSB7");
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  ASSERT_EQ(engine->ControlScanner(VARIANT_TRUE), 0);
  ASSERT_EQ(engine->ControlLed(kLedDataValid, VARIANT_TRUE), 0);
  // Nothing reads these two labels, so they stay queued: 5 bytes for first and 6 for second make
  // the 11 bytes expected below, with 5 for the next one.
  ASSERT_EQ(kvx("scan SCANNER1 first").exitCode, 0);
  ASSERT_EQ(kvx("scan SCANNER1 second").exitCode, 0);

  const ProgramRun text = kvx("scan --status");
  ASSERT_EQ(text.exitCode, 0) << text.output;
  // The engine is loaded into the test's own process, so that is the process id the other program
  // must report.
  EXPECT_NE(text.output.find("SCANNER1: open in process " + std::to_string(::getpid()) + ", read-ahead"),
            std::string::npos)
      << text.output;
  EXPECT_NE(text.output.find("queue: 2 labels, 11 bytes (next 5)"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("LEDs: good read off, data valid on"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("SCANNER2: closed"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("serial scanner: /dev/ttyUSB7 at 9600 baud, labels end with CR"), std::string::npos)
      << text.output;

  // The device name is given in lower case and still matches; the answer has it as registered.
  const ProgramRun json = kvx("scan --status scanner1 -o json");
  ASSERT_EQ(json.exitCode, 0) << json.output;
  const auto status = nlohmann::json::parse(json.output);
  EXPECT_EQ(status["device"], "SCANNER1");
  EXPECT_EQ(status["open"], true);
  EXPECT_EQ(status["queued_labels"], 2);
  EXPECT_EQ(status["scanner_on"], true);
  EXPECT_EQ(status["counters"]["received"], 2);
  // No grid text was set, so the status shows the template that passes a label on unchanged.
  EXPECT_EQ(status["grid_text"], "%s");
}

}  // namespace
}  // namespace kvx::reader::test
