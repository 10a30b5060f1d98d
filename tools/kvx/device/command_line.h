// A command line from the registry split into a program and its arguments,
// quoted as in a shell: 'single' and "double" quotes group words, a
// backslash escapes the next character (outside single quotes). Nothing is
// expanded: no variables, globs or redirections.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kvx::device {

// The words, or nothing when a quote is left open or a backslash ends it.
std::optional<std::vector<std::string>> splitCommandLine(const std::string& text);

}  // namespace kvx::device
