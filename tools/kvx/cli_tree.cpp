/*
 * Walks a CLI11 command tree, down through subcommands or up through parents, without changing it;
 * the pointers returned belong to the tree and are valid only while it lives.
 */
#include "cli_tree.h"

#include <algorithm>

namespace kvx::tools {

std::vector<const CLI::App*> visibleCommands(const CLI::App& command) {
  return command.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); });
}

std::vector<const CLI::Option*> visibleOptions(const CLI::App& command) {
  return command.get_options([](const CLI::Option* option) { return !option->get_group().empty(); });
}

// Names are gathered upwards and joined in reverse: for `kvx reg query` that is query, then reg.
// The root has no parent, so its name is never added.
std::string commandPath(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::App* at = &command; at->get_parent() != nullptr; at = at->get_parent()) names.push_back(at->get_name());
  std::string path;
  for (auto name = names.rbegin(); name != names.rend(); ++name) path += (path.empty() ? "" : " ") + *name;
  return path;
}

const CLI::App* findCommand(const CLI::App& command, const std::string& name) {
  // The empty filter keeps every subcommand, so hidden ones are found too.
  for (const CLI::App* sub : command.get_subcommands({})) {
    const auto& aliases = sub->get_aliases();
    if (sub->get_name() == name || std::find(aliases.begin(), aliases.end(), name) != aliases.end()) return sub;
  }
  return nullptr;
}

std::string commandNames(const CLI::App& command) {
  std::string names;
  for (const CLI::App* sub : visibleCommands(command)) names += (names.empty() ? "" : ", ") + sub->get_name();
  return names;
}

}  // namespace kvx::tools
