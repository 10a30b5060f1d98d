// kvx power: the device's power status through the device API, and the
// override that stands for the hardware on machines without a battery.
//
//   kvx power                                   AC, main and backup battery
//   kvx power set [--ac on|off] [--battery PERCENT|none] [--charging]
//                 [--backup PERCENT|none]       write the override
//   kvx power clear                             remove it: the hardware again
#include <iostream>

#include "commands.h"
#include "kvx/devapi_services.h"
#include "kvx/platform/power_status.h"
#include "number_argument.h"
#include "service_codes.h"

namespace kvx::tools {
namespace {

namespace c = kvx::devapi::codes;

// A code that is neither of the two known ones reads as "unknown", so the line is printed in any
// case.
const char* acWords(uint32_t code) {
  return code == c::kAcOnline ? "online" : code == c::kAcOffline ? "offline" : "unknown";
}

// The battery codes run high, low, critical, charging, none, unknown.
const char* batteryWords(uint32_t code, uint32_t highCode) {
  static const char* const kWords[] = {"high", "low", "critical", "charging", "none", "unknown"};
  // The subtraction is unsigned: a code below highCode wraps to a huge index and fails the test
  // below, just as one past the table does. highCode + 3 gives "charging".
  const uint32_t index = code - highCode;
  return index < 6 ? kWords[index] : "unknown";
}

// Three outcomes: nullopt for an option left empty, -1 for "none", otherwise 0 to 100. A typed
// "-1" is refused as below 0, so it can't pass for "none".
std::optional<int> percentArgument(const std::string& text, const char* what) {
  if (text.empty()) return std::nullopt;
  if (text == "none") return -1;
  return static_cast<int>(numberArgument(text, 0, 100, what));
}

void show() {
  uint32_t ac = 0, main = 0, backup = 0, gauge = 0;
  const uint32_t result = KVXPowerStatus(&ac, &main, &backup, &gauge);
  if (result != c::kSuccess) {
    std::cerr << "kvx: power: " << describeServiceCode(result) << ": the system gave no power status\n";
    // The message is already on stderr, so the exception carries just the exit code.
    throw CLI::RuntimeError(1);
  }
  std::cout << "AC power:       " << acWords(ac) << "\n";
  std::cout << "Main battery:   " << batteryWords(main, c::kMainHigh);
  // The percentage belongs to the main battery's line, which is why the line end is printed by the
  // next statement.
  if (gauge != c::kFuelGaugeUnknown) std::cout << ", " << gauge << " %";
  std::cout << "\nBackup battery: " << batteryWords(backup, c::kBackupHigh) << "\n";
  if (kvx::platform::readPowerOverride()) std::cout << "(from the override; kvx power clear reads the hardware)\n";
}

}  // namespace

void addPowerCommand(CLI::App& app) {
  auto* power = app.add_subcommand("power", "show the power status, or set the override that stands for it");
  // CLI11 runs this callback for "power set" and "power clear" too, so the check keeps the status
  // from being printed along with them.
  power->callback([power] {
    if (power->get_subcommands().empty()) show();
  });

  struct SetOptions {
    std::string ac, battery, backup;
    bool charging = false;
  };
  // Parsing happens after this function has returned. The options bind to these fields by
  // reference, and the copy of the pointer in the callback keeps them alive until then.
  auto options = std::make_shared<SetOptions>();
  auto* set = power->add_subcommand("set", "write the override (machines without a battery, tests)");
  set->add_option("--ac", options->ac, "on or off")->check(CLI::IsMember({"on", "off"}));
  set->add_option("--battery", options->battery, "main battery charge in percent, or none");
  set->add_flag("--charging", options->charging, "the main battery is charging");
  set->add_option("--backup", options->backup, "backup battery charge in percent, or none");
  set->callback([options] {
    // Built from this command line alone: an earlier override is not read first. AC and the
    // batteries stay unset when left out, whereas charging becomes false without its flag.
    kvx::platform::PowerOverride settings;
    if (!options->ac.empty()) settings.acOnline = options->ac == "on";
    settings.battery = percentArgument(options->battery, "--battery");
    settings.backup = percentArgument(options->backup, "--backup");
    settings.charging = options->charging;
    if (const uint32_t error = kvx::platform::writePowerOverride(settings))
      throw CommandError("power: the override could not be written (error " + std::to_string(error) + ")");
  });
  auto* clear = power->add_subcommand("clear", "remove the override: read the hardware again");
  clear->callback([] {
    if (const uint32_t error = kvx::platform::clearPowerOverride())
      throw CommandError("power: the override could not be removed (error " + std::to_string(error) + ")");
  });
}

}  // namespace kvx::tools
