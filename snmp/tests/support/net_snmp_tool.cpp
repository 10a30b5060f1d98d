/*
 * Prepares a throw-away folder, arguments and environment, then forks and executes the tool with
 * its output going to a file in that folder. wait() collects the exit status, while output() and
 * answer() read the file, which is complete only once the tool has ended. pid_ is positive just
 * while a child is unreaped, so started() turns false again after wait().
 */
#include "net_snmp_tool.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kvx::test {

bool NetSnmpTool::available(const std::string& tool) { return ::access(("/usr/bin/" + tool).c_str(), X_OK) == 0; }

NetSnmpTool::NetSnmpTool(const std::string& tool, const std::vector<std::string>& arguments) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvx-snmptool-XXXXXX").string();
  // mkdtemp writes the final name into pattern. On failure pid_ stays -1, which started() reports
  // as false.
  if (!::mkdtemp(pattern.data())) return;
  folder_ = pattern;
  std::string program = "/usr/bin/" + tool;
  std::string outputPath = (folder_ / "output").string();

  // Built before the fork: the child only calls async-signal-safe functions.
  std::vector<std::string> args = {tool, "-m", "", "-M", "/dev/null"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = {"HOME=" + folder_.string(), "SNMPCONFPATH=" + folder_.string(),
                                          "SNMP_PERSISTENT_DIR=" + folder_.string(), "MIBS=", "MIBDIRS=/dev/null",
                                          "PATH=/usr/bin:/bin"};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The close-on-exec flag stays with this descriptor; the dup2 copies do not have it and survive
  // the exec.
  int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    int none = ::open("/dev/null", O_RDONLY);
    if (none >= 0) ::dup2(none, STDIN_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  pid_ = pid;
}

NetSnmpTool::~NetSnmpTool() {
  // A zero time-out kills a tool that still runs and reaps it before its folder goes.
  if (pid_ > 0) wait(std::chrono::milliseconds(0));
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

int NetSnmpTool::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      return status_ = -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  // A failed exec shows as 127, an end by a signal as -1.
  return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string NetSnmpTool::output() const {
  std::ifstream in(folder_ / "output");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string NetSnmpTool::answer() const {
  std::string answer;
  std::istringstream lines(output());
  // Each kept line gets a newline, so a last line without one gains it.
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("Created directory: ")) answer += line + "\n";
  return answer;
}

}  // namespace kvx::test
