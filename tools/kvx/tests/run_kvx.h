// Runs the real kvx program (KVX_PROGRAM, set by the build) with the given
// arguments through the shell and collects what it printed, for the tests of
// the console's subcommands.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace kvx::test {

struct KvxResult {
  int exitCode;
  std::string output;  // stdout and stderr
};

inline KvxResult runKvx(const std::string& arguments) {
  const std::string command = std::string("'") + KVX_PROGRAM + "' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  KvxResult result{-1, {}};
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace kvx::test
