/*
 * Reports the device's AC line and battery state, either from a settings file in the instance's
 * home or from the kernel's power supply directory. readPowerStatus tries the file first and turns
 * its settings into a status through powerStatusOf; without usable settings it scans the supplies.
 * Both routes share batteryFlagFor, so the same percentage gives the same flag. The write and
 * clear functions manage the file, and the directory to scan can be swapped under a lock.
 */
#include "kvx/platform/power_status.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kvx/platform/instance.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/replacing_file.h"

namespace kvx::platform {
namespace fs = std::filesystem;

namespace {

constexpr char kOverrideName[] = "power.override";

// Guards the path in rootOverride; both users of that path take it first.
std::mutex rootLock;
fs::path& rootOverride() {
  // Allocated and never freed, so the path stays usable while other statics are destroyed at exit.
  static fs::path* root = new fs::path;
  return *root;
}

// Returns a copy made under the lock, so a later change of root cannot disturb a scan already
// under way.
fs::path powerSupplyRoot() {
  std::lock_guard guard(rootLock);
  return rootOverride().empty() ? fs::path("/sys/class/power_supply") : rootOverride();
}

// The first line of a sysfs attribute, without its line feed; empty when
// it cannot be read.
std::string attribute(const fs::path& supply, const char* name) {
  std::ifstream in(supply / name);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Plain decimal digits only, with no sign or spaces. Nine digits at most keep the value within
// 999999999, which fits an int.
std::optional<int> number(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool containsBackup(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.find("backup") != std::string::npos;
}

// Only an explicit "0" in present means no battery; a missing attribute counts as present. With
// capacity 15 and status "Discharging" the result is 15 percent and kBatteryLow.
void readBattery(const fs::path& supply, uint8_t* flag, uint8_t* percent) {
  if (attribute(supply, "present") == "0") {
    *flag = kBatteryNone;
    *percent = kPercentUnknown;
    return;
  }
  const std::optional<int> capacity = number(attribute(supply, "capacity"));
  *percent = capacity ? static_cast<uint8_t>(std::min(*capacity, 100)) : kPercentUnknown;
  *flag = batteryFlagFor(*percent, attribute(supply, "status") == "Charging");
}

std::optional<PowerStatus> readSupplies(const fs::path& root) {
  std::error_code error;
  if (!fs::is_directory(root, error)) return std::nullopt;
  std::vector<fs::path> supplies;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) supplies.push_back(entry.path());
  if (error) return std::nullopt;
  // Directory order is unspecified. Sorting makes the choice of the first main and first backup
  // battery the same on each read.
  std::sort(supplies.begin(), supplies.end());

  PowerStatus status;
  status.batteryFlag = kBatteryNone;
  status.backupBatteryFlag = kBatteryNone;
  bool sawAc = false, acOnline = false, sawMain = false, sawBackup = false;
  for (const fs::path& supply : supplies) {
    const std::string type = attribute(supply, "type");
    if (type == "Mains" || type == "USB") {
      sawAc = true;
      // One online supply is enough, whatever the others say.
      acOnline = acOnline || attribute(supply, "online") == "1";
    } else if (type == "Battery") {
      if (containsBackup(supply.filename().string())) {
        // Later batteries of the same sort are ignored, not added up.
        if (!sawBackup) readBattery(supply, &status.backupBatteryFlag, &status.backupBatteryLifePercent);
        sawBackup = true;
      } else {
        if (!sawMain) readBattery(supply, &status.batteryFlag, &status.batteryLifePercent);
        sawMain = true;
      }
    }
  }
  // With no mains or USB supply listed, the line state is unknown rather than offline.
  status.acLineStatus = !sawAc ? kAcUnknown : acOnline ? kAcOnline : kAcOffline;
  return status;
}

fs::path overridePath() { return instanceHome() / kOverrideName; }

// An empty value means unknown and -1 means no battery; percentText and parsePercent write and
// read these as "unknown" and "none".
bool validPercent(const std::optional<int>& value) { return !value || (*value >= -1 && *value <= 100); }

std::string percentText(const std::optional<int>& value) {
  if (!value) return "unknown";
  return *value < 0 ? "none" : std::to_string(*value);
}

// The outer optional is empty when the text is invalid; the inner one is empty when the text says
// "unknown". Callers must test the outer one first.
std::optional<std::optional<int>> parsePercent(const std::string& text) {
  if (text == "unknown") return std::optional<int>();
  if (text == "none") return std::optional<int>(-1);
  const std::optional<int> value = number(text);
  if (!value || *value > 100) return std::nullopt;
  return value;
}

uint8_t flagOf(const std::optional<int>& percent, bool charging) {
  if (!percent) return kBatteryUnknown;
  // Must come before the cast below, which would turn -1 into 255.
  if (*percent < 0) return kBatteryNone;
  return batteryFlagFor(static_cast<uint8_t>(*percent), charging);
}

uint8_t percentOf(const std::optional<int>& percent) {
  return percent && *percent >= 0 ? static_cast<uint8_t>(*percent) : kPercentUnknown;
}

}  // namespace

// Charging wins over the percentage, even an unknown one. Both limits are inclusive: 5 is
// critical, 6 and 20 are low, 21 is high.
uint8_t batteryFlagFor(uint8_t percent, bool charging) {
  if (charging) return kBatteryCharging;
  if (percent == kPercentUnknown || percent > 100) return kBatteryUnknown;
  if (percent <= 5) return kBatteryCritical;
  if (percent <= 20) return kBatteryLow;
  return kBatteryHigh;
}

PowerStatus powerStatusOf(const PowerOverride& settings) {
  PowerStatus status;
  status.acLineStatus = !settings.acOnline ? kAcUnknown : *settings.acOnline ? kAcOnline : kAcOffline;
  status.batteryFlag = flagOf(settings.battery, settings.charging);
  status.batteryLifePercent = percentOf(settings.battery);
  // The settings carry a single charging state, which goes to the main battery; the backup is
  // treated as not charging.
  status.backupBatteryFlag = flagOf(settings.backup, false);
  status.backupBatteryLifePercent = percentOf(settings.backup);
  return status;
}

// An absent file and an invalid one give the same empty result. One unknown key, bad value or line
// without an equals sign rejects the whole file, so partial settings are not used. Keys may come
// in any order, and a missing key keeps its default.
std::optional<PowerOverride> readPowerOverride() {
  std::ifstream in(overridePath());
  if (!in) return std::nullopt;
  PowerOverride settings;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "ac") {
      if (value == "on") settings.acOnline = true;
      else if (value == "off") settings.acOnline = false;
      else if (value != "unknown") return std::nullopt;
    } else if (key == "charging") {
      if (value != "yes" && value != "no") return std::nullopt;
      settings.charging = value == "yes";
    } else if (key == "battery" || key == "backup") {
      const auto percent = parsePercent(value);
      if (!percent) return std::nullopt;
      (key == "battery" ? settings.battery : settings.backup) = *percent;
    } else {
      return std::nullopt;
    }
  }
  return settings;
}

uint32_t writePowerOverride(const PowerOverride& settings) {
  // Checked before the file is opened, so refused settings leave the existing file as it was.
  if (!validPercent(settings.battery) || !validPercent(settings.backup)) return error::kInvalidParameter;
  std::ostringstream text;
  text << "# The device's power status, standing for the hardware (kvx power set).\n";
  text << "ac=" << (!settings.acOnline ? "unknown" : *settings.acOnline ? "on" : "off") << "\n";
  text << "battery=" << percentText(settings.battery) << "\n";
  text << "charging=" << (settings.charging ? "yes" : "no") << "\n";
  text << "backup=" << percentText(settings.backup) << "\n";
  ReplacingFile out(overridePath());
  uint32_t error = out.status();
  // The first error is kept and skips the remaining steps, so commit runs only after a complete
  // write.
  if (!error) error = out.write(text.str());
  if (!error) error = out.commit();
  return error;
}

uint32_t clearPowerOverride() {
  std::error_code error;
  // Removing a file that does not exist sets no error, so clearing twice succeeds.
  fs::remove(overridePath(), error);
  return error ? fromErrno(error.value()) : 0;
}

std::optional<PowerStatus> readPowerStatus() {
  if (const std::optional<PowerOverride> settings = readPowerOverride()) return powerStatusOf(*settings);
  return readSupplies(powerSupplyRoot());
}

// An empty path brings back the default directory.
void setPowerSupplyRootForTesting(const fs::path& root) {
  std::lock_guard guard(rootLock);
  rootOverride() = root;
}

}  // namespace kvx::platform
