// Texts made from the kvx command definitions, so they can never drift from
// the program: the bash completion script and the man page. Both walk the
// CLI11 tree, so every group and verb the program has is in them.
//
//   kvx --generate bash-completion   > /usr/share/bash-completion/completions/kvx
//   kvx --generate man               > /usr/share/man/man1/kvx.1
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

namespace kvx::tools {

// A bash script defining the completion of `kvx`: after the words typed so
// far, the subcommands and options of the command they lead to.
[[nodiscard]] std::string bashCompletion(const CLI::App& app);

// The man page kvx(1) in roff: every group with its verbs, their arguments
// and options, and the exit codes.
[[nodiscard]] std::string manPage(const CLI::App& app, std::string_view version);

}  // namespace kvx::tools
