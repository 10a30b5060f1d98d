// Attributes 128-133 (sizes, round trips, persistence) and the device
// state that ControlScanner, IssueBeeps and ControlLed change, with its
// effect on new labels.
#include <cstring>

#include "reader_test_support.h"

namespace kvx::reader::test {
namespace {

using namespace kvx::barcode;
using EngineSettingsTest = ReaderEngineTest;

// Builds a grid record from a text and a mask. The text must fit in the record, as the copy does
// not check. The length counts the terminating null, which the zeroed record supplies, so "%s"
// gives 3.
GridRecord gridWith(const std::u16string& text, int32_t mask) {
  GridRecord grid{};
  std::memcpy(grid.text, text.data(), text.size() * sizeof(char16_t));
  grid.length = static_cast<uint16_t>(text.size() + 1);
  grid.symbologyMask = mask;
  grid.flags = 1;
  return grid;
}

HRESULT setFlag(IReaderEngine* engine, LONG id, int32_t value) {
  // Sends the flag as four bytes, the size that a set takes for attributes 129 to 133, including
  // those that are read as two.
  return engine->SetAttribute(id, reinterpret_cast<const kvx::com::BYTE*>(&value), 4);
}

TEST_F(EngineSettingsTest, SizesAndIdsAreChecked) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  kvx::com::BYTE buffer[128] = {};
  // Get and set have their own expected results because the sizes differ by direction: 132 and 133
  // are read as 2 bytes and written as 4, and 130 can only be set.
  const struct {
    LONG id;
    LONG size;
    HRESULT get;
    HRESULT set;
  } cases[] = {
      {128, 76, 0, 0},
      {128, 75, engineCode(codes::kAttributeSize), engineCode(codes::kAttributeSize)},
      {129, 4, 0, 0},
      {129, 2, engineCode(codes::kAttributeSize), engineCode(codes::kAttributeSize)},
      {130, 4, engineCode(codes::kAttributeSetOnly), 0},
      {131, 4, 0, 0},
      {131, 2, engineCode(codes::kAttributeSize), engineCode(codes::kAttributeSize)},
      {132, 2, 0, engineCode(codes::kAttributeSize)},
      {132, 4, engineCode(codes::kAttributeSize), 0},
      {133, 2, 0, engineCode(codes::kAttributeSize)},
      {133, 4, engineCode(codes::kAttributeSize), 0},
      {127, 4, engineCode(codes::kUnknownAttribute), engineCode(codes::kUnknownAttribute)},
      {134, 4, engineCode(codes::kUnknownAttribute), engineCode(codes::kUnknownAttribute)},
  };
  for (const auto& c : cases) {
    // Buffers are filled with what a get gives, so every set stores a valid value.
    std::memset(buffer, 0, sizeof buffer);
    // Zeros are a valid value for the flags but not for the grid, so the full-size grid case
    // starts from a real record.
    if (c.id == 128 && c.size == 76) {
      const GridRecord grid = gridWith(u"%s", -1);
      std::memcpy(buffer, &grid, sizeof grid);
    }
    // The get runs first, so where both directions take the size, the set writes back what the
    // device already had.
    EXPECT_EQ(engine->GetAttribute(c.id, buffer, c.size), c.get) << "get " << c.id << " size " << c.size;
    EXPECT_EQ(engine->SetAttribute(c.id, buffer, c.size), c.set) << "set " << c.id << " size " << c.size;
  }
  EXPECT_EQ(engine->GetAttribute(129, nullptr, 4), engineCode(codes::kBadArgument));
}

TEST_F(EngineSettingsTest, AFreshDeviceHasTheDefaultGridAndEverythingOn) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  GridRecord grid{};
  ASSERT_EQ(engine->GetAttribute(128, reinterpret_cast<kvx::com::BYTE*>(&grid), sizeof grid), 0);
  // Two characters and the terminating null. The unary plus passes a copy of the value, so the
  // macro does not bind a reference to a member of the record.
  EXPECT_EQ(+grid.length, 3);
  EXPECT_EQ(std::u16string(grid.text), u"%s");
  EXPECT_EQ(+grid.symbologyMask, -1);
  EXPECT_EQ(+grid.flags, 1u);
  // Two widths are needed: 129 and 131 are read as four bytes, 132 and 133 as two. True is -1 in
  // both.
  int32_t wide = 0;
  int16_t narrow = 0;
  for (LONG id : {129, 131}) {
    ASSERT_EQ(engine->GetAttribute(id, reinterpret_cast<kvx::com::BYTE*>(&wide), 4), 0);
    EXPECT_EQ(wide, -1) << id;
  }
  for (LONG id : {132, 133}) {
    ASSERT_EQ(engine->GetAttribute(id, reinterpret_cast<kvx::com::BYTE*>(&narrow), 2), 0);
    EXPECT_EQ(narrow, -1) << id;
  }
}

TEST_F(EngineSettingsTest, AttributesRoundTripAndOutliveTheEngineAndItsProcess) {
  // Text and mask both differ from the defaults "%s" and -1, so finding them later cannot be mere
  // default values.
  const GridRecord grid = gridWith(u"<%s>", 0x00041);
  {
    // This engine has to be gone before the child opens SCANNER1, since a device is open in one
    // engine at a time.
    auto engine = openEngine(u"SCANNER1");
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->SetAttribute(128, reinterpret_cast<const kvx::com::BYTE*>(&grid), sizeof grid), 0);
    ASSERT_EQ(setFlag(engine.get(), 129, 0), 0);
    ASSERT_EQ(setFlag(engine.get(), 132, 0), 0);
    ASSERT_EQ(setFlag(engine.get(), 133, 1), 0);  // any non-zero value is true
  }
  // Another process opens the device and finds what the first one set.
  const int child = kvx::test::runInChild([&] {
    if (kvx::com::FAILED(kvx::com::CoInitializeEx(nullptr, kvx::com::COINIT_MULTITHREADED))) return 1;
    // Failures are kept in a variable and not returned at once, so that the inner block ends and
    // releases the engine before CoUninitialize runs.
    int result = 0;
    {
      auto engine = openEngine(u"SCANNER1");
      GridRecord stored{};
      // The start values are the opposite of what is expected, so a get that reports success
      // without writing anything is caught.
      int32_t trigger = 1;
      int16_t dataValid = 1, beep = 0;
      if (engine->GetAttribute(128, reinterpret_cast<kvx::com::BYTE*>(&stored), sizeof stored) != 0) result = 2;
      // Compares the whole record, unused text included; gridWith zeroes that part, so the bytes
      // are well defined on both sides.
      if (std::memcmp(&stored, &grid, sizeof grid) != 0) result = 3;
      if (engine->GetAttribute(129, reinterpret_cast<kvx::com::BYTE*>(&trigger), 4) != 0 || trigger != 0) result = 4;
      if (engine->GetAttribute(132, reinterpret_cast<kvx::com::BYTE*>(&dataValid), 2) != 0 || dataValid != 0)
        result = 5;
      // The 1 stored above must come back as -1, the normal form of true.
      if (engine->GetAttribute(133, reinterpret_cast<kvx::com::BYTE*>(&beep), 2) != 0 || beep != -1) result = 6;
    }
    kvx::com::CoUninitialize();
    return result;
  });
  EXPECT_EQ(child, 0);
}

TEST_F(EngineSettingsTest, GridTextLongerThanTheRecordIsRefusedAndChangesNothing) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  GridRecord grid = gridWith(u"%s", -1);
  // Only the claimed length is too long; the text itself is still "%s".
  grid.length = 34;
  EXPECT_EQ(engine->SetAttribute(128, reinterpret_cast<const kvx::com::BYTE*>(&grid), sizeof grid),
            engineCode(codes::kAttributeValue));
  GridRecord stored{};
  ASSERT_EQ(engine->GetAttribute(128, reinterpret_cast<kvx::com::BYTE*>(&stored), sizeof stored), 0);
  // The old length of 3 shows that the refused set stored nothing.
  EXPECT_EQ(+stored.length, 3);
}

TEST_F(EngineSettingsTest, TheGridTextShapesEveryLabel) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  const GridRecord grid = gridWith(u"[%s]%%", -1);
  ASSERT_EQ(engine->SetAttribute(128, reinterpret_cast<const kvx::com::BYTE*>(&grid), sizeof grid), 0);
  ASSERT_EQ(sendLabel(u"SCANNER1", "abc"), Outcome::Accepted);
  // "%s" is replaced by the label and "%%" becomes a single percent sign, so "abc" comes out as
  // "[abc]%".
  EXPECT_EQ(readLabel(engine.get(), 0).bytes, "[abc]%");
}

TEST_F(EngineSettingsTest, DisabledScannerTriggerOrSymbologyRefusesNewLabels) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);

  ASSERT_EQ(engine->ControlScanner(VARIANT_FALSE), 0);
  EXPECT_EQ(sendLabel(u"SCANNER1", "off"), Outcome::ScannerOff);
  // Each switch is turned back on before the next is tried, so every refusal has a single cause.
  ASSERT_EQ(engine->ControlScanner(VARIANT_TRUE), 0);

  ASSERT_EQ(setFlag(engine.get(), 129, 0), 0);
  EXPECT_EQ(sendLabel(u"SCANNER1", "no trigger"), Outcome::TriggerOff);
  ASSERT_EQ(setFlag(engine.get(), 129, -1), 0);

  // Only Code 39 (bit 0x1) and the symbologies without a box (0x10000).
  const GridRecord grid = gridWith(u"%s", 0x10001);
  ASSERT_EQ(engine->SetAttribute(128, reinterpret_cast<const kvx::com::BYTE*>(&grid), sizeof grid), 0);
  // Code 128 has bit 0x40 and EAN-13 has 0x20, and neither is in 0x10001.
  EXPECT_EQ(sendLabel(u"SCANNER1", "code 128", symbology::kCode128), Outcome::SymbologyDisabled);
  EXPECT_EQ(sendLabel(u"SCANNER1", "9780201379624", symbology::kEan13), Outcome::SymbologyDisabled);
  EXPECT_EQ(sendLabel(u"SCANNER1", "CODE39", symbology::kCode39), Outcome::Accepted);
  EXPECT_EQ(sendLabel(u"SCANNER1", "qr", symbology::kQrCode), Outcome::Accepted);
  // The unknown symbology has no grid bit, so no mask can refuse it.
  EXPECT_EQ(sendLabel(u"SCANNER1", "who knows", symbology::kUnknown), Outcome::Accepted);

  // Refused labels never reached the queue.
  for (const char* expected : {"CODE39", "qr", "who knows"}) EXPECT_EQ(readLabel(engine.get(), 0).bytes, expected);
  EXPECT_EQ(readLabel(engine.get(), 0).hr, engineCode(codes::kTimedOut));
  // Scanner off, trigger off and two disabled symbologies make 4.
  EXPECT_EQ(deviceStatus(u"SCANNER1").refused, 4u);
}

TEST_F(EngineSettingsTest, BeepsAndLedsChangeTheDeviceState) {
  auto engine = openEngine(u"SCANNER1");
  ASSERT_TRUE(engine);
  // In order: type 2, pitch 3000, on for 100, off for 50, as the status checks below read them
  // back.
  const BeepRecord beep{2, 3000, 100, 50, {}};
  ASSERT_EQ(engine->IssueBeeps(&beep, 1), 0);
  EXPECT_EQ(engine->IssueBeeps(nullptr, 1), engineCode(codes::kBadBeep));
  // The count is checked as well as the pointer. Neither refused call may raise the beep count,
  // which has to be 1 at the end.
  EXPECT_EQ(engine->IssueBeeps(&beep, 0), engineCode(codes::kBadBeep));
  ASSERT_EQ(engine->ControlLed(kLedGoodRead, VARIANT_TRUE), 0);
  EXPECT_EQ(engine->ControlLed(3, VARIANT_TRUE), engineCode(codes::kBadLed));

  // A label has to pass through the device to set off the automatic feedback checked at the end.
  ASSERT_EQ(sendLabel(u"SCANNER1", "lit"), Outcome::Accepted);
  ASSERT_EQ(readLabel(engine.get(), 0).hr, 0);

  const auto status = deviceStatus(u"SCANNER1");
  EXPECT_EQ(status.beeps, 1u);
  EXPECT_EQ(+status.lastBeep.beepType, 2);
  EXPECT_EQ(+status.lastBeep.pitch, 3000);
  EXPECT_EQ(+status.lastBeep.onTime, 100);
  EXPECT_EQ(+status.lastBeep.offTime, 50);
  // ControlLed switched on only the good-read LED, so the data-valid LED stays 0 even though it
  // flashed for the label: held state and flashes are kept apart, as are requested and automatic
  // beeps.
  EXPECT_EQ(status.goodReadLed, -1);
  EXPECT_EQ(status.dataValidLed, 0);
  // The automatic feedback of a good read, all on by default.
  EXPECT_EQ(status.autoBeeps, 1u);
  EXPECT_EQ(status.goodReadFlashes, 1u);
  EXPECT_EQ(status.dataValidFlashes, 1u);
}

}  // namespace
}  // namespace kvx::reader::test
