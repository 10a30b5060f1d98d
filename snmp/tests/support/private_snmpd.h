// A private net-snmp agent for tests: its own configuration in a temporary
// folder, a free UDP port on 127.0.0.1, run in the foreground and stopped
// when the object goes. Nothing of the machine's own snmpd configuration or
// state is read or written.
//
//   kvx::test::PrivateSnmpd agent;                 // community "public"
//   if (!agent.running()) GTEST_SKIP() << agent.failure();
//   sendTo(agent.port(), ...);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kvx::test {

struct SnmpdOptions {
  std::string readCommunity = "public";
  std::string writeCommunity;  // empty: no write access
  std::string sysDescr = "kvx private test agent";
  // Further configuration lines, written as they stand.
  std::vector<std::string> extraConfig;
};

class PrivateSnmpd {
public:
  explicit PrivateSnmpd(SnmpdOptions options = {});
  ~PrivateSnmpd();
  PrivateSnmpd(const PrivateSnmpd&) = delete;
  PrivateSnmpd& operator=(const PrivateSnmpd&) = delete;

  // False when the agent could not be started; failure() says why.
  bool running() const { return pid_ > 0; }
  const std::string& failure() const { return failure_; }

  uint16_t port() const { return port_; }
  const SnmpdOptions& options() const { return options_; }
  const std::filesystem::path& folder() const { return folder_; }
  // What the agent logged so far.
  std::string log() const;

  // Stops the agent (also done by the destructor).
  void stop();

  // Where the snmpd program is, or empty when it is not installed.
  static std::string program();

private:
  bool start();

  SnmpdOptions options_;
  std::filesystem::path folder_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::string failure_;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
uint16_t freeUdpPort();

}  // namespace kvx::test
