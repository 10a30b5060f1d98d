// kvx script: runs a Python script against the device instance, with the
// kvx module importable. The script replaces kvx, so its exit status,
// output and signals are the command's own.
#include <iostream>

#include "commands.h"
#include "kvx/platform/instance.h"
#include "kvx/platform/program.h"

namespace kvx::tools {
namespace {

// The interpreter the module was built for.
#ifndef KVX_SCRIPT_PYTHON
#define KVX_SCRIPT_PYTHON "/usr/bin/python3"
#endif

// The module lives in python/ beside the program's bin/ folder, in the
// build tree and in an installed tree alike.
std::filesystem::path moduleFolder() {
  const std::filesystem::path program = kvx::platform::currentProgramPath();
  return program.parent_path().parent_path() / "python";
}

struct ScriptRequest {
  std::string file;
  std::vector<std::string> arguments;
};

[[noreturn]] void runScript(const ScriptRequest& request) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(request.file, error))
    throw CommandError("script: " + request.file + ": no such file");
  const std::filesystem::path modules = moduleFolder();
  if (!std::filesystem::exists(modules, error))
    throw CommandError("script: the kvx Python module is not installed (looked in " + modules.string() + ")");

  std::string pythonPath = "PYTHONPATH=" + modules.string();
  if (const char* existing = std::getenv("PYTHONPATH"); existing && *existing) pythonPath += ":" + std::string(existing);
  std::vector<std::string> arguments{request.file};
  arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
  // The script's device is this command's, whichever way it was chosen.
  const std::string home = "KVX_HOME=" + kvx::platform::instanceHome().string();
  std::cout.flush();
  const uint32_t failure = kvx::platform::replaceProcess(KVX_SCRIPT_PYTHON, arguments, {pythonPath, home});
  throw CommandError(std::string("script: cannot run ") + KVX_SCRIPT_PYTHON + " (error " + std::to_string(failure) +
                     (failure == 2 ? ", not found)" : ")"));
}

}  // namespace

void addScriptCommand(CLI::App& app) {
  auto request = std::make_shared<ScriptRequest>();
  auto* script = app.add_subcommand("script", "run a Python script with the kvx module against this device");
  script->add_option("file", request->file, "the script")->required();
  // Everything after the file belongs to the script, options included
  // (its sys.argv[1:]).
  script->prefix_command();
  script->callback([request, script] {
    request->arguments = script->remaining();
    runScript(*request);
  });
}

}  // namespace kvx::tools
