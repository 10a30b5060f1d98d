// Runs a real program of the build through the shell and collects what it
// printed, for tests of the command-line tools.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace kvx::test {

struct ProgramRun {
  int exitCode;        // -1 when the program did not exit normally
  std::string output;  // stdout and stderr
};

// `arguments` is shell text: the caller quotes what needs quoting.
inline ProgramRun runProgram(const std::string& program, const std::string& arguments) {
  const std::string command = "'" + program + "' " + arguments + " 2>&1";
  ProgramRun result{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace kvx::test
