/*
 * Starts programs either as supervised children or as detached daemons, and signals and reaps the
 * supervised ones. Both starts prepare everything before forking, then run the same exec step in
 * the new process. A close-on-exec pipe links the two sides: an errno report on it means failure,
 * and its closing without one means the program is running. The starter blocks until that pipe
 * closes. Afterwards poll reaps a supervised child once and keeps its status, and wait repeats
 * poll until the time is up.
 */
#include "kvx/platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kvx/platform/clock.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/wait_result.h"

extern char** environ;

namespace kvx::platform {

namespace {

// Everything the child needs, built before the fork: between fork and exec
// only async-signal-safe calls are allowed, so no allocation.
struct Prepared {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  // The pointers here and in envp lead into the strings above, so those vectors must not change
  // once the pointers are taken.
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string workingDirectory;
  int input = -1;
  int output = -1;

  // Also cleans up after a prepare that failed halfway, where one descriptor may still be -1.
  ~Prepared() {
    if (input >= 0) ::close(input);
    if (output >= 0) ::close(output);
  }
};

// The change may be "PATH=/bin" or just "PATH"; both give the name PATH. That matches the entry
// "PATH=/usr" but not "PATHEXT=x", because the character after the name must be '='.
bool nameMatches(const std::string& entry, const std::string& change) {
  const size_t nameEnd = change.find('=');
  const std::string name = change.substr(0, nameEnd);
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
}

uint32_t prepare(const ProcessSpec& spec, Prepared& prepared) {
  // The first argument is also the path handed to execve, which does no PATH search.
  if (spec.arguments.empty() || spec.arguments[0].empty()) return error::kInvalidParameter;
  prepared.arguments = spec.arguments;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    bool changed = false;
    // An inherited variable named by a change is left out here. The loop below adds back only
    // changes with '=', so "A=1" replaces A and a bare "A" removes it.
    for (const std::string& change : spec.environment) changed = changed || nameMatches(text, change);
    if (!changed) prepared.environment.push_back(std::move(text));
  }
  for (const std::string& change : spec.environment)
    if (change.find('=') != std::string::npos) prepared.environment.push_back(change);
  // Taken only now that both string vectors are complete: growing them could move the strings and
  // leave these pointers dangling.
  for (std::string& argument : prepared.arguments) prepared.argv.push_back(argument.data());
  prepared.argv.push_back(nullptr);
  for (std::string& entry : prepared.environment) prepared.envp.push_back(entry.data());
  prepared.envp.push_back(nullptr);
  prepared.workingDirectory = spec.workingDirectory.string();

  prepared.input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const std::string output = spec.outputFile.empty() ? std::string("/dev/null") : spec.outputFile.string();
  // Opened before the child changes directory, so a relative output path counts from the starter's
  // directory. Appending keeps what earlier runs wrote.
  prepared.output = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (prepared.input < 0 || prepared.output < 0) return fromErrno(errno);
  return 0;
}

// What a child tells its starter through the report pipe.
struct Report {
  char kind;  // 'p': the daemon's pid; 'e': exec failed with errno `value`
  int32_t value;
};

// A report is far smaller than PIPE_BUF, so the pipe takes it in one piece and reports from two
// processes cannot mix.
void sendReport(int fd, char kind, int32_t value) {
  Report report{kind, value};
  [[maybe_unused]] ssize_t written = ::write(fd, &report, sizeof report);
}

// In the child, after fork: the standard descriptors, nothing else
// inherited, default signal handling, then the program. Returns only when
// the exec failed, having reported errno.
void execPrepared(const Prepared& prepared, int reportFd) {
  ::dup2(prepared.input, 0);
  ::dup2(prepared.output, 1);
  ::dup2(prepared.output, 2);
  // Descriptors above 2 close at exec (the report pipe stays usable until
  // then, and its closing tells the starter that the exec worked).
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
    for (int fd = 3; fd < 1024; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Ignored signals and the signal mask survive exec; handlers do not.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int which : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT}) ::signal(which, SIG_DFL);
  // This comes before the exec, so a relative program path counts from the new directory. A
  // failure here reaches the starter just as a failed exec does.
  if (!prepared.workingDirectory.empty() && ::chdir(prepared.workingDirectory.c_str()) != 0) {
    sendReport(reportFd, 'e', errno);
    return;
  }
  ::execve(prepared.argv[0], prepared.argv.data(), prepared.envp.data());
  sendReport(reportFd, 'e', errno);
}

// Reads reports until the pipe closes (every writer exec'd or ended).
std::vector<Report> readReports(int fd) {
  std::vector<Report> reports;
  for (;;) {
    Report report;
    const ssize_t got = ::read(fd, &report, sizeof report);
    if (got < 0 && errno == EINTR) continue;
    // End of file gives 0 and ends the loop. The caller must have closed its own write end first,
    // or that end would never come.
    if (got != static_cast<ssize_t>(sizeof report)) break;
    reports.push_back(report);
  }
  return reports;
}

// Expects the status of an ended child. The waitpid calls here don't ask for stopped ones, so
// whatever was not killed by a signal has exited normally.
ExitStatus exitStatusOf(int status) {
  ExitStatus result;
  if (WIFSIGNALED(status)) {
    result.signalled = true;
    result.signal = WTERMSIG(status);
  } else {
    result.code = WEXITSTATUS(status);
  }
  return result;
}

int signalNumber(ProcessSignal which) {
  switch (which) {
    case ProcessSignal::Terminate: return SIGTERM;
    case ProcessSignal::Kill: return SIGKILL;
    case ProcessSignal::Interrupt: return SIGINT;
  }
  return SIGTERM;
}

}  // namespace

// For signal 9 this gives "killed by signal 9 (Killed)"; a number without a description gives just
// the number.
std::string ExitStatus::describe() const {
  if (!signalled) return "exit code " + std::to_string(code);
  const char* name = ::sigdescr_np(signal);
  return "killed by signal " + std::to_string(signal) + (name ? " (" + std::string(name) + ")" : std::string());
}

// Returns 0 once the program has been exec'd, or an error code with *child left untouched.
uint32_t ChildProcess::start(const ProcessSpec& spec, ChildProcess* child) {
  Prepared prepared;
  if (uint32_t failure = prepare(spec, prepared)) return failure;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fromErrno(errno);
  // Read before the fork, so the child can compare it with getppid: a different value there means
  // the starter has already ended.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    // Saved first, since the close calls may change errno.
    const uint32_t failure = fromErrno(errno);
    ::close(report[0]);
    ::close(report[1]);
    return failure;
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the line above took effect.
    if (::getppid() != parent) ::_exit(127);
    execPrepared(prepared, report[1]);
    ::_exit(127);
  }
  ::close(report[1]);
  const std::vector<Report> reports = readReports(report[0]);
  ::close(report[0]);
  for (const Report& r : reports) {
    if (r.kind != 'e') continue;
    int status;
    // No ChildProcess takes over a child whose exec failed, so it is reaped here or it would stay
    // a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return fromErrno(r.value);
  }
  *child = ChildProcess();
  child->pid_ = pid;
  return 0;
}

// Reaches the child alone, not the rest of the process group it leads.
bool ChildProcess::signal(ProcessSignal which) {
  if (!running()) return false;
  return ::kill(pid_, signalNumber(which)) == 0;
}

// An empty result means no child, one still running, or a failed waitpid.
std::optional<ExitStatus> ChildProcess::poll() {
  if (pid_ <= 0) return std::nullopt;
  if (ended_) return status_;
  int status = 0;
  pid_t done;
  do done = ::waitpid(pid_, &status, WNOHANG);
  while (done < 0 && errno == EINTR);
  if (done != pid_) return std::nullopt;
  // Remembered because a child can be reaped only once; later calls return the kept status instead
  // of asking about a pid the system may have reused.
  ended_ = true;
  status_ = exitStatusOf(status);
  return status_;
}

// Polls before looking at the time, so a timeout of 0 is a single check.
std::optional<ExitStatus> ChildProcess::wait(uint32_t timeoutMs) {
  const uint32_t start = tickCount();
  for (;;) {
    if (std::optional<ExitStatus> status = poll()) return status;
    if (pid_ <= 0) return std::nullopt;
    // The unsigned difference survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 it is 32 ms.
    if (timeoutMs != kInfinite && tickCount() - start >= timeoutMs) return std::nullopt;
    // Children end on their own schedule; a short nap keeps this simple and
    // needs no signal handler for SIGCHLD.
    ::usleep(5000);
  }
}

// Forks twice: the middle process opens a new session, starts the daemon and exits at once. The
// daemon is thus no child of the caller, who need not reap it, and as it does not lead the session
// it cannot gain a controlling terminal by accident. *pid is set only on success.
uint32_t startDetached(const ProcessSpec& spec, pid_t* pid) {
  Prepared prepared;
  if (uint32_t failure = prepare(spec, prepared)) return failure;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fromErrno(errno);
  const pid_t middle = ::fork();
  if (middle < 0) {
    const uint32_t failure = fromErrno(errno);
    ::close(report[0]);
    ::close(report[1]);
    return failure;
  }
  if (middle == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t daemon = ::fork();
    if (daemon < 0) {
      sendReport(report[1], 'e', errno);
      ::_exit(1);
    }
    if (daemon == 0) {
      execPrepared(prepared, report[1]);
      ::_exit(127);
    }
    // Only the middle process learns the daemon's pid. The pipe stays open in the daemon until its
    // exec, so the starter still waits for that outcome.
    sendReport(report[1], 'p', daemon);
    ::_exit(0);
  }
  ::close(report[1]);
  const std::vector<Report> reports = readReports(report[0]);
  ::close(report[0]);
  int status;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t started = -1;
  // The two processes report in either order, so an 'e' counts even when a pid came before it.
  for (const Report& r : reports) {
    if (r.kind == 'e') return fromErrno(r.value);
    if (r.kind == 'p') started = r.value;
  }
  // Neither a pid nor an error arrived, as when the middle process was killed before it could
  // report.
  if (started <= 0) return error::kGenFailure;
  *pid = started;
  return 0;
}

}  // namespace kvx::platform
