// How a kvx command reports a failure: it throws CommandError, which main()
// prints on stderr as "kvx: <message>" and turns into the error's exit code.
// The message is "what: why" in words; a status code in it is given with its
// name and text (status_index::describe), never as a bare number.
//
// Exit codes, the same for every command group:
//   0 success
//   1 the operation failed
//   2 usage error: the command line is wrong (CLI11's own errors, and
//     arguments a command finds malformed)
//   3 the remote side reported an error (an SNMP error status)
//   4 no answer in time
#pragma once

#include <stdexcept>
#include <string>

namespace kvx::tools {

enum class ExitCode : int { Success = 0, Failed = 1, Usage = 2, RemoteError = 3, TimedOut = 4 };

class CommandError : public std::runtime_error {
public:
  explicit CommandError(const std::string& message, ExitCode code = ExitCode::Failed)
      : std::runtime_error(message), code_(code) {}
  [[nodiscard]] ExitCode code() const { return code_; }

private:
  ExitCode code_;
};

// A command line that cannot be carried out as written.
struct UsageError : CommandError {
  explicit UsageError(const std::string& message) : CommandError(message, ExitCode::Usage) {}
};

// A failure the command's output has already told (`kvx format --validate`
// prints "not valid"): exit code 1 and nothing on stderr.
struct SilentFailure : CommandError {
  SilentFailure() : CommandError("", ExitCode::Failed) {}
};

// Ends kvx with `code` and nothing more to say: the command has printed
// what it had (`kvx device status` of a device that is not healthy).
struct CommandExit : CommandError {
  explicit CommandExit(int code) : CommandError("", static_cast<ExitCode>(code)) {}
};

}  // namespace kvx::tools
