// Runs one of net-snmp's command-line tools (snmpget, snmpset, snmptrap ...)
// as a child process with a clean environment: no configuration, MIB files
// or state of the machine or the user are read or written.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kvx::test {

class NetSnmpTool {
public:
  // Starts the tool (found in /usr/bin) with the arguments given.
  NetSnmpTool(const std::string& tool, const std::vector<std::string>& arguments);
  ~NetSnmpTool();
  NetSnmpTool(const NetSnmpTool&) = delete;
  NetSnmpTool& operator=(const NetSnmpTool&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits for the tool to end (killing it after the time-out) and returns
  // its exit status, or -1 when it had to be killed.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // What it wrote to its standard output and error.
  std::string output() const;
  // The same without the lines in which the tool says it made its state
  // folder in the throw-away home it is given (they are not its answer).
  std::string answer() const;

  static bool available(const std::string& tool);

private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace kvx::test
