/*
 * Runs snmpd as a child process on a loopback port. The constructor makes the folder and calls
 * start() up to three times; each call picks a port, writes the configuration, forks and then
 * polls until the port is held or the child has ended. stop() ends and reaps the child, and the
 * destructor does so before it removes the folder. pid_ is positive only while a child is
 * unreaped, and running() rests on it.
 */
#include "private_snmpd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kvx::test {

namespace {

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// True once something holds the port: binding it ourselves then fails.
bool portTaken(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address = loopback(port);
  // Only EADDRINUSE shows that the port has a holder; other bind errors do not count.
  bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
  ::close(fd);
  return taken;
}

}  // namespace

uint16_t freeUdpPort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  // Port 0 lets the kernel choose a free port, which getsockname then reads back. The close
  // releases it, so the number is not reserved for the caller. A failure gives 0.
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

std::string PrivateSnmpd::program() {
  for (const char* candidate : {"/usr/sbin/snmpd", "/usr/local/sbin/snmpd"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return {};
}

PrivateSnmpd::PrivateSnmpd(SnmpdOptions options) : options_(std::move(options)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvx-snmpd-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    failure_ = "cannot create a temporary folder";
    return;
  }
  folder_ = pattern;
  // A port can be taken between the probe and snmpd's bind: try a few.
  for (int attempt = 0; attempt < 3 && !running(); ++attempt) start();
}

PrivateSnmpd::~PrivateSnmpd() {
  stop();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

// A successful attempt does not clear failure_, so running() decides whether its text matters.
bool PrivateSnmpd::start() {
  std::string snmpd = program();
  if (snmpd.empty()) {
    failure_ = "snmpd is not installed";
    return false;
  }
  port_ = freeUdpPort();
  if (port_ == 0) {
    failure_ = "no free UDP port";
    return false;
  }
  std::filesystem::path config = folder_ / "snmpd.conf";
  {
    // The block closes the stream, so the whole file is written before snmpd starts to read it.
    std::ofstream out(config);
    out << "agentaddress udp:127.0.0.1:" << port_ << "\n";
    out << "rocommunity " << options_.readCommunity << " 127.0.0.1\n";
    if (!options_.writeCommunity.empty()) out << "rwcommunity " << options_.writeCommunity << " 127.0.0.1\n";
    out << "sysDescr " << options_.sysDescr << "\n";
    out << "sysLocation kvx test\n";
    out << "sysContact kvx test\n";
    for (const std::string& line : options_.extraConfig) out << line << "\n";
  }
  std::string logPath = (folder_ / "snmpd.log").string();
  std::string persistent = (folder_ / "state").string();
  std::filesystem::create_directories(persistent);

  // Everything the child needs is built before the fork: between fork and
  // exec only async-signal-safe calls are allowed.
  std::vector<std::string> arguments = {"snmpd", "-f", "-C", "-c", config.string(), "-Lf", logPath,
                                        "-M", "/dev/null", "-m", "", "-I", "-smux,mteTrigger,mteTriggerConf"};
  // Its own state folder, no MIB files, no other configuration.
  std::vector<std::string> environment = {"SNMP_PERSISTENT_DIR=" + persistent, "SNMPCONFPATH=" + folder_.string(),
                                          "MIBS=", "MIBDIRS=/dev/null"};
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    // Inherited settings such as SNMPCONFPATH or MIBS are dropped so that they cannot compete with
    // the entries above; the rest, PATH for one, is passed on.
    if (!text.starts_with("SNMP") && !text.starts_with("MIB")) environment.emplace_back(text);
  }
  std::vector<char*> argv, envp;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) {
    failure_ = "fork failed";
    return false;
  }
  // A process group of its own keeps a terminal's Ctrl-C from reaching the agent. A failed exec
  // exits with 127, which the loop below notices.
  if (pid == 0) {
    ::setpgid(0, 0);
    ::execve(snmpd.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  pid_ = pid;

  // Ready once it holds its port; give up after ten seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // Checked before the port, since a port held by another process would otherwise pass for a
    // ready agent after snmpd has ended.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      failure_ = "snmpd ended at start: " + log();
      return false;
    }
    if (portTaken(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Also sets pid_ to -1, so that the constructor sees the failure and may try another port.
  stop();
  failure_ = "snmpd did not bind its port: " + log();
  return false;
}

// SIGTERM gives the agent five seconds to end by itself, then SIGKILL follows. A second call does
// nothing, as pid_ is -1 by then.
void PrivateSnmpd::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

// The folder stays until the destructor, so the log can still be read after stop().
std::string PrivateSnmpd::log() const {
  std::ifstream in(folder_ / "snmpd.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kvx::test
