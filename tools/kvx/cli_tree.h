// Walking the kvx command tree as CLI11 holds it, for whatever is made from
// the command definitions (error messages, bash completion, the man page), so
// a command group added later is covered without further code.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace kvx::tools {

// The subcommands a user sees, in definition order (hidden ones, those in
// the empty group, are left out).
[[nodiscard]] std::vector<const CLI::App*> visibleCommands(const CLI::App& command);

// The options a user sees, in definition order, positionals included.
[[nodiscard]] std::vector<const CLI::Option*> visibleOptions(const CLI::App& command);

// "reg query" for the app of `kvx reg query`; empty for kvx itself.
[[nodiscard]] std::string commandPath(const CLI::App& command);

// The subcommand of `command` named `name` (or one of its aliases), or null.
[[nodiscard]] const CLI::App* findCommand(const CLI::App& command, const std::string& name);

// "import, export, query" - the visible subcommands' names.
[[nodiscard]] std::string commandNames(const CLI::App& command);

}  // namespace kvx::tools
