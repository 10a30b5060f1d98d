// The device's state as the supervisor publishes it in run/services, for
// `kvx device status` and `start`, which read it from other processes:
//
//   device<TAB>PHASE<TAB>DETAIL
//   NAME<TAB>PID<TAB>START-TICKS<TAB>RESTARTS<TAB>STATE<TAB>DETAIL   (one per service)
//
// PHASE is starting, running, failed or stopping; DETAIL says why it failed.
// A service's STATE is starting, running, waiting (to be restarted) or
// stopped; its PID and START-TICKS are 0 while it does not run. The file is
// replaced whole, never seen half written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kvx::device {

struct ServiceRecord {
  std::string name;
  pid_t pid = 0;
  uint64_t startTicks = 0;
  uint32_t restarts = 0;
  std::string state;
  std::string detail;
  friend bool operator==(const ServiceRecord&, const ServiceRecord&) = default;
};

struct DeviceState {
  std::string phase;
  std::string detail;
  std::vector<ServiceRecord> services;
  friend bool operator==(const DeviceState&, const DeviceState&) = default;
};

std::string formatDeviceState(const DeviceState& state);
// Nothing when the text is not a state file.
std::optional<DeviceState> parseDeviceState(const std::string& text);

// 0 or the platform error number.
[[nodiscard]] uint32_t writeDeviceState(const std::filesystem::path& path, const DeviceState& state);
std::optional<DeviceState> readDeviceState(const std::filesystem::path& path);

// A pid file: "PID START-TICKS\n", so a reused pid is not taken for the
// process that wrote it.
[[nodiscard]] uint32_t writePidFile(const std::filesystem::path& path, pid_t pid, uint64_t startTicks);
struct PidFile {
  pid_t pid = 0;
  uint64_t startTicks = 0;
};
std::optional<PidFile> readPidFile(const std::filesystem::path& path);

}  // namespace kvx::device
