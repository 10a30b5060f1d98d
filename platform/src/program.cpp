// execve with an environment built from ours plus the caller's entries.
#include "kvx/platform/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kvx/platform/platform_error.h"

extern char** environ;

namespace kvx::platform {
namespace {

// Without a '=', find gives npos and the whole entry counts as the name.
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

uint32_t replaceProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment) {
  std::vector<std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string current(*entry);
    bool replaced = false;
    // An inherited entry gives way to a given one of the same name: with PATH=/a inherited and
    // PATH=/b given, only PATH=/b is passed on.
    for (const std::string& given : environment) replaced |= nameOf(given) == nameOf(current);
    if (!replaced) variables.push_back(current);
  }
  variables.insert(variables.end(), environment.begin(), environment.end());

  const std::string path = program.string();
  // The program's path becomes argv[0], so `arguments` starts at argv[1]. The pointers borrow from
  // `path` and `arguments`, which must stay unchanged until execve.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // Collected only once `variables` is complete, since growing it could move the strings and leave
  // these pointers dangling.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  ::execve(path.c_str(), argv.data(), envp.data());
  // Reached only when execve failed, as on success it does not return.
  return fromErrno(errno);
}

std::filesystem::path currentProgramPath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace kvx::platform
