// KVXPowerStatus from a fake power-supply folder and from the instance's
// override, and the mapping of every flag.
#include "kvx/devapi_services.h"
#include "kvx/platform/power_status.h"
#include "power_status_call.h"
#include "services_test_support.h"

namespace kvx::devapi::test {
namespace {

namespace c = kvx::devapi::codes;
namespace p = kvx::platform;

struct Power {
  uint32_t result, ac, main, backup, gauge;
};

Power readPower() {
  Power out{};
  out.result = KVXPowerStatus(&out.ac, &out.main, &out.backup, &out.gauge);
  return out;
}

class PowerStatusTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = instance_.home() / "power_supply";
    fs::create_directories(root_);
    p::setPowerSupplyRootForTesting(root_);
  }
  void TearDown() override { p::setPowerSupplyRootForTesting({}); }

  void supply(const std::string& name, std::initializer_list<std::pair<const char*, const char*>> attributes) {
    for (const auto& [attribute, value] : attributes) writeFile(root_ / name / attribute, std::string(value) + "\n");
  }

  kvx::test::TestInstance instance_;
  fs::path root_;
};

TEST_F(PowerStatusTest, ChargingOnExternalPower) {
  supply("AC", {{"type", "Mains"}, {"online", "1"}});
  supply("BAT0", {{"type", "Battery"}, {"present", "1"}, {"capacity", "80"}, {"status", "Charging"}});
  const Power power = readPower();
  EXPECT_EQ(power.result, c::kSuccess);
  EXPECT_EQ(power.ac, c::kAcOnline);
  EXPECT_EQ(power.main, c::kMainCharging);
  EXPECT_EQ(power.backup, c::kBackupNone);
  EXPECT_EQ(power.gauge, 80u);
}

TEST_F(PowerStatusTest, BatteryLevelsAndBackupFromTheSupplies) {
  struct Case {
    const char* capacity;
    const char* status;
    uint32_t main;
  };
  const Case cases[] = {
      {"100", "Full", c::kMainHigh},        {"21", "Discharging", c::kMainHigh},
      {"20", "Discharging", c::kMainLow},   {"6", "Not charging", c::kMainLow},
      {"5", "Discharging", c::kMainCritical}, {"0", "Discharging", c::kMainCritical},
  };
  supply("ADP1", {{"type", "Mains"}, {"online", "0"}});
  supply("backup-cell", {{"type", "Battery"}, {"capacity", "3"}, {"status", "Discharging"}});
  for (const Case& each : cases) {
    SCOPED_TRACE(each.capacity);
    supply("BAT1", {{"type", "Battery"}, {"capacity", each.capacity}, {"status", each.status}});
    const Power power = readPower();
    EXPECT_EQ(power.result, c::kSuccess);
    EXPECT_EQ(power.ac, c::kAcOffline);
    EXPECT_EQ(power.main, each.main);
    EXPECT_EQ(power.gauge, static_cast<uint32_t>(std::stoi(each.capacity)));
    EXPECT_EQ(power.backup, c::kBackupCritical);
  }
}

TEST_F(PowerStatusTest, MachineWithoutSupplies) {
  const Power power = readPower();
  EXPECT_EQ(power.result, c::kSuccess);
  EXPECT_EQ(power.ac, c::kAcUnknown);
  EXPECT_EQ(power.main, c::kMainNone);
  EXPECT_EQ(power.backup, c::kBackupNone);
  EXPECT_EQ(power.gauge, 255u);
}

TEST_F(PowerStatusTest, BatteryNotPresentOrWithoutCapacity) {
  supply("BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "50"}});
  EXPECT_EQ(readPower().main, c::kMainNone);
  supply("BAT0", {{"type", "Battery"}, {"present", "1"}, {"capacity", "unknown"}});
  const Power power = readPower();
  EXPECT_EQ(power.main, c::kMainUnknown);
  EXPECT_EQ(power.gauge, 255u);
}

TEST_F(PowerStatusTest, NoPowerStatusKeepsThePresets) {
  p::setPowerSupplyRootForTesting(instance_.home() / "no-such-folder");
  Power power{0, 1, 2, 3, 4};
  power.result = KVXPowerStatus(&power.ac, &power.main, &power.backup, &power.gauge);
  EXPECT_EQ(power.result, c::kGeneralFailure);
  EXPECT_EQ(power.ac, c::kAcUnknown);
  EXPECT_EQ(power.main, c::kMainUnknown);
  EXPECT_EQ(power.backup, c::kBackupUnknown);
  EXPECT_EQ(power.gauge, 255u);
}

TEST_F(PowerStatusTest, OverrideStandsForTheHardwareUntilCleared) {
  supply("AC", {{"type", "Mains"}, {"online", "0"}});
  p::PowerOverride settings;
  settings.acOnline = true;
  settings.battery = 57;
  settings.backup = 90;
  ASSERT_EQ(p::writePowerOverride(settings), 0u);
  Power power = readPower();
  EXPECT_EQ(power.ac, c::kAcOnline);
  EXPECT_EQ(power.main, c::kMainHigh);
  EXPECT_EQ(power.backup, c::kBackupHigh);
  EXPECT_EQ(power.gauge, 57u);

  settings.battery = -1;
  settings.backup.reset();
  ASSERT_EQ(p::writePowerOverride(settings), 0u);
  power = readPower();
  EXPECT_EQ(power.main, c::kMainNone);
  EXPECT_EQ(power.backup, c::kBackupUnknown);
  EXPECT_EQ(power.gauge, 255u);

  ASSERT_EQ(p::clearPowerOverride(), 0u);
  EXPECT_EQ(readPower().ac, c::kAcOffline);
  EXPECT_EQ(p::clearPowerOverride(), 0u);  // none standing is no error
}

TEST_F(PowerStatusTest, OverrideRefusesPercentagesOutOfRange) {
  p::PowerOverride settings;
  settings.battery = 101;
  EXPECT_EQ(p::writePowerOverride(settings), 87u);
  EXPECT_FALSE(p::readPowerOverride());
}

// Flags are whole values: a combination is "unavailable".
TEST(PowerMapping, EveryFlag) {
  struct Case {
    uint8_t flag;
    uint32_t main, backup;
  };
  const Case cases[] = {
      {1, c::kMainHigh, c::kBackupHigh},         {2, c::kMainLow, c::kBackupLow},
      {4, c::kMainCritical, c::kBackupCritical}, {8, c::kMainCharging, c::kBackupCharging},
      {128, c::kMainNone, c::kBackupNone},       {255, c::kMainUnknown, c::kBackupUnknown},
      {9, c::kMainUnknown, c::kBackupUnknown},   {0, c::kMainUnknown, c::kBackupUnknown},
      {3, c::kMainUnknown, c::kBackupUnknown},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(static_cast<int>(each.flag));
    p::PowerStatus status;
    status.batteryFlag = each.flag;
    status.backupBatteryFlag = each.flag;
    const PowerOutputs out = mapPowerStatus(status);
    EXPECT_EQ(out.mainBattery, each.main);
    EXPECT_EQ(out.backupBattery, each.backup);
  }
  for (auto [line, code] : {std::pair{0, c::kAcOffline}, {1, c::kAcOnline}, {2, c::kAcUnknown}, {255, c::kAcUnknown}}) {
    p::PowerStatus status;
    status.acLineStatus = static_cast<uint8_t>(line);
    EXPECT_EQ(mapPowerStatus(status).acStatus, code) << line;
  }
}

}  // namespace
}  // namespace kvx::devapi::test
