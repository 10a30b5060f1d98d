/*
 * Turns the device's state and the pid files into text and back, and reads and writes them on
 * disk. Writers build the whole text first and hand it to replaceWith, which puts it in place in
 * one commit. Readers load the whole file and parse it strictly, so a missing, empty or malformed
 * file gives nothing instead of a partial result.
 */
#include "service_state.h"

#include <fstream>
#include <sstream>

#include "kvx/platform/replacing_file.h"

namespace kvx::device {

namespace {

// Tabs and line ends would break the format; details are for people.
std::string oneField(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

// Gives one field more than there are tabs and keeps empty ones, so a line that ends in an empty
// detail still has its full count of fields.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

template <class Number>
bool parseNumber(const std::string& text, Number* value) {
  // Digits only, so signs and spaces are refused. The limit of 19 digits keeps std::stoull from
  // throwing: the largest such number, 9999999999999999999, is below 2^64.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) return false;
  *value = static_cast<Number>(std::stoull(text));
  return true;
}

// A file that cannot be opened reads as empty text, which both parsers refuse.
std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Commits only after a complete write; the first error ends the sequence and is returned.
uint32_t replaceWith(const std::filesystem::path& path, const std::string& text) {
  platform::ReplacingFile out(path);
  uint32_t error = out.status();
  if (!error) error = out.write(text);
  if (!error) error = out.commit();
  return error;
}

}  // namespace

std::string formatDeviceState(const DeviceState& state) {
  std::string text = "device\t" + oneField(state.phase) + "\t" + oneField(state.detail) + "\n";
  for (const ServiceRecord& s : state.services)
    text += oneField(s.name) + "\t" + std::to_string(s.pid) + "\t" + std::to_string(s.startTicks) + "\t" +
            std::to_string(s.restarts) + "\t" + oneField(s.state) + "\t" + oneField(s.detail) + "\n";
  return text;
}

std::optional<DeviceState> parseDeviceState(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line)) return std::nullopt;
  std::vector<std::string> head = splitTabs(line);
  // "device", phase and detail make exactly three fields, even when the detail is empty.
  if (head.size() != 3 || head[0] != "device") return std::nullopt;
  DeviceState state{head[1], head[2], {}};
  while (std::getline(lines, line)) {
    std::vector<std::string> f = splitTabs(line);
    ServiceRecord record;
    // One bad service line rejects the whole text, so a caller never gets a shortened list of
    // services.
    if (f.size() != 6 || !parseNumber(f[1], &record.pid) || !parseNumber(f[2], &record.startTicks) ||
        !parseNumber(f[3], &record.restarts))
      return std::nullopt;
    record.name = f[0];
    record.state = f[4];
    record.detail = f[5];
    state.services.push_back(std::move(record));
  }
  return state;
}

uint32_t writeDeviceState(const std::filesystem::path& path, const DeviceState& state) {
  return replaceWith(path, formatDeviceState(state));
}

std::optional<DeviceState> readDeviceState(const std::filesystem::path& path) {
  return parseDeviceState(readWhole(path));
}

uint32_t writePidFile(const std::filesystem::path& path, pid_t pid, uint64_t startTicks) {
  return replaceWith(path, std::to_string(pid) + " " + std::to_string(startTicks) + "\n");
}

std::optional<PidFile> readPidFile(const std::filesystem::path& path) {
  std::istringstream in(readWhole(path));
  std::string pid, ticks;
  PidFile file;
  // A pid of 0 is refused as well: it names no single process, and kill() would take it as the
  // caller's own process group.
  if (!(in >> pid >> ticks) || !parseNumber(pid, &file.pid) || !parseNumber(ticks, &file.startTicks) || file.pid <= 0)
    return std::nullopt;
  return file;
}

}  // namespace kvx::device
