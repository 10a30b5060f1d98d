// Starting other programs: supervised children that end with their parent,
// and detached daemons that outlive the program that started them.
//
// A child runs `arguments[0]` (a path; no search) with the given arguments,
// in the environment of this process changed by `environment` ("NAME=value"
// sets, "NAME" alone removes), standard input from /dev/null and standard
// output and error appended to `outputFile` (/dev/null when empty). It gets
// none of this process's other descriptors. Each child is the leader of a
// process group of its own, so a signal from the terminal to the parent does
// not reach it: its parent decides when it ends.
//
// Starting fails with a platform error number when the program cannot be
// run (not found 2, not executable 5, ...): the child reports a failed exec
// back before start() returns, so a bad path never looks like a child that
// ended at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "kvx/platform/export.h"

namespace kvx::platform {

struct ProcessSpec {
  std::vector<std::string> arguments;   // arguments[0] is the program's path
  std::vector<std::string> environment; // "NAME=value" sets, "NAME" removes
  std::filesystem::path outputFile;     // stdout and stderr, appended
  std::filesystem::path workingDirectory;  // empty: this process's
};

// How a child ended.
struct KVX_EXPORT ExitStatus {
  bool signalled = false;  // ended by `signal`, else exited with `code`
  int code = 0;
  int signal = 0;
  // "exit code 3", "killed by signal 9 (Killed)".
  std::string describe() const;
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

enum class ProcessSignal { Terminate, Kill, Interrupt };

// A child of this process. Destroying the object neither waits for nor
// stops the child: its owner does that (the child also gets SIGTERM when
// the thread that started it ends, so an owner that crashes leaves no
// children behind).
class KVX_EXPORT ChildProcess {
public:
  // 0 and the running child in *child, or the platform error number.
  [[nodiscard]] static uint32_t start(const ProcessSpec& spec, ChildProcess* child);

  ChildProcess() noexcept = default;
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !ended_; }

  // Sends the signal; false when the child has already been reaped.
  bool signal(ProcessSignal which);
  // Reaps the child if it ended, without waiting; its status once ended.
  std::optional<ExitStatus> poll();
  // Waits up to `timeoutMs` (kInfinite: no limit) for it to end.
  std::optional<ExitStatus> wait(uint32_t timeoutMs);

private:
  pid_t pid_ = -1;
  bool ended_ = false;
  ExitStatus status_;
};

// Starts a daemon: a process in a session of its own whose parent is not
// this process (it is started through an intermediate child that ends at
// once), so it outlives this program and its terminal. 0 and its pid, or
// the platform error number.
[[nodiscard]] KVX_EXPORT uint32_t startDetached(const ProcessSpec& spec, pid_t* pid);

}  // namespace kvx::platform
