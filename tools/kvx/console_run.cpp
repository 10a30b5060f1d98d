#include "console_run.h"

#include <iostream>
#include <string>
#include <vector>

#include "cli_tree.h"
#include "command_error.h"

namespace kvx::tools {
namespace {

// Where the words of a command line lead in the command tree: the deepest
// command they name, and the first word that should have named a command
// there but names none.
struct CommandLineWalk {
  const CLI::App* command;
  std::string unknown;
};

// Whether option `name` (as typed, without "=value") takes the next word as
// its value.
bool takesValue(const CLI::App& command, const std::string& name) {
  for (const CLI::App* at = &command; at; at = at->get_parent()) {
    for (const CLI::Option* option : at->get_options({})) {
      if (option->get_positional() || !option->check_name(name)) continue;
      return option->get_type_size_max() > 0 && option->get_expected_max() > 0;
    }
  }
  return false;
}

CommandLineWalk walkCommandLine(const CLI::App& app, const std::vector<std::string>& words) {
  CommandLineWalk walk{&app, {}};
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") break;
    if (word.size() > 1 && word[0] == '-') {
      if (word.find('=') == std::string::npos && takesValue(*walk.command, word)) ++i;
      continue;
    }
    if (walk.command->get_subcommands({}).empty()) break;  // positionals from here on
    const CLI::App* next = findCommand(*walk.command, word);
    if (!next) {
      walk.unknown = word;
      break;
    }
    walk.command = next;
  }
  return walk;
}

std::string prefix(const CLI::App& command) {
  const std::string path = commandPath(command);
  return path.empty() ? "kvx: " : "kvx: " + path + ": ";
}

std::string helpHint(const CLI::App& command) {
  const std::string path = commandPath(command);
  return "\n(see kvx " + (path.empty() ? "" : path + " ") + "--help)";
}

int usageError(const CLI::App& app, const std::vector<std::string>& words, const CLI::ParseError& error) {
  const CommandLineWalk walk = walkCommandLine(app, words);
  const CLI::App& command = *walk.command;
  std::string message;
  if (!walk.unknown.empty()) {
    message = "unknown command '" + walk.unknown + "'";
    if (!commandNames(command).empty()) message += " (" + (command.get_parent() ? command.get_name() + " has: " : "commands: ") + commandNames(command) + ")";
  } else if (!command.get_subcommands({}).empty() && command.get_subcommands().empty() &&
             dynamic_cast<const CLI::RequiredError*>(&error)) {
    message = "a command is needed: " + commandNames(command);
  } else {
    message = error.what();
  }
  std::cerr << prefix(command) << message << helpHint(command) << std::endl;
  return static_cast<int>(ExitCode::Usage);
}

}  // namespace

int runConsole(CLI::App& app, int argc, char** argv) {
  std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  try {
    app.parse(argc, argv);
    return static_cast<int>(ExitCode::Success);
  } catch (const CLI::Success& done) {
    return app.exit(done);  // --help, --version
  } catch (const CLI::RuntimeError& done) {
    return done.get_exit_code();  // a command that chose its own code and said why (kvx scan)
  } catch (const CLI::ParseError& error) {
    return usageError(app, words, error);
  } catch (const CommandError& error) {
    if (*error.what() != '\0') std::cerr << "kvx: " << error.what() << std::endl;
    return static_cast<int>(error.code());
  } catch (const std::exception& error) {
    std::cerr << "kvx: " << error.what() << std::endl;
    return static_cast<int>(ExitCode::Failed);
  }
}

}  // namespace kvx::tools
