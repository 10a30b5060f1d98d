/*
 * Generates a bash completion script and a man page from the program's command definitions, so
 * both follow the commands as they are defined. Both generators walk the tree with forEachCommand
 * and take visible commands and options from the helpers in cli_tree.h. Text for the man page
 * passes through roff first, so that it is not read as formatting. Nothing is written to a file
 * here; each generator returns its text as a string.
 */
#include "cli_generators.h"

#include <functional>
#include <sstream>

#include "cli_tree.h"

namespace kvx::tools {
namespace {

// Visits a command before its subcommands, so in the man page a group's heading comes before its
// verbs. The visibility filter applies to subcommands, not to the command passed in.
void forEachCommand(const CLI::App& command, const std::function<void(const CLI::App&)>& visit) {
  visit(command);
  for (const CLI::App* sub : visibleCommands(command)) forEachCommand(*sub, visit);
}

// Every name gets a space in front, so a result looks like " --verbose -v" and can be appended
// directly to other words.
std::string optionWords(const CLI::App& command) {
  std::string words;
  for (const CLI::Option* option : visibleOptions(command)) {
    // Positionals have no fixed word to type, so there is nothing to offer for them.
    if (option->get_positional()) continue;
    for (const std::string& name : option->get_lnames()) words += " --" + name;
    for (const std::string& name : option->get_snames()) words += " -" + name;
  }
  return words;
}

// Text for a roff line: a leading dot or quote would be read as a request,
// and a backslash as an escape.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  // The inserted escape prints nothing but keeps the dot or quote from being the first character
  // of the line.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Positionals appear in order, optional ones in brackets, and those that take several values with
// dots: a required FILE gives " FILE...", an optional one " [FILE]". Other options are only noted,
// so that a single [OPTIONS] comes last.
std::string synopsis(const CLI::App& command) {
  std::string text = "kvx";
  const std::string path = commandPath(command);
  if (!path.empty()) text += " " + path;
  if (!visibleCommands(command).empty()) text += " COMMAND";
  bool anyOption = false;
  for (const CLI::Option* option : visibleOptions(command)) {
    // Skipped before anyOption can be set, so a command with nothing but its help option does not
    // show [OPTIONS].
    if (option == command.get_help_ptr()) continue;
    if (option->get_positional()) {
      std::string name = option->get_name();
      if (option->get_expected_max() > 1) name += "...";
      text += option->get_required() ? " " + name : " [" + name + "]";
    } else {
      anyOption = true;
    }
  }
  return anyOption ? text + " [OPTIONS]" : text;
}

void describeOptions(std::ostringstream& page, const CLI::App& command) {
  for (const CLI::Option* option : visibleOptions(command)) {
    if (option == command.get_help_ptr()) continue;  // every command has it; said once above
    std::string names = option->get_name(option->get_positional(), true);
    // A plain flag takes no value and so gets no placeholder after its names.
    if (!option->get_positional() && option->get_type_size_max() > 0 && option->get_expected_max() > 0)
      names += " " + (option->get_type_name().empty() ? std::string("VALUE") : option->get_type_name());
    page << ".TP\n.B " << roff(names) << "\n" << roff(option->get_description().empty() ? "" : option->get_description())
         << "\n";
  }
}

}  // namespace

// The script works in two steps. A loop over the words already typed extends path whenever path
// and word together name a known command; a second case then maps the final path to the words to
// offer. Options and arguments match no pattern and leave path as it was.
std::string bashCompletion(const CLI::App& app) {
  std::ostringstream script;
  script << "# bash completion for kvx, generated from its command definitions (kvx --generate bash-completion)\n"
            "_kvx() {\n"
            "  local cur=${COMP_WORDS[COMP_CWORD]} path=kvx i word words\n"
            "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
            "    word=${COMP_WORDS[i]}\n"
            "    case \"$path $word\" in\n";
  std::string known;
  forEachCommand(app, [&](const CLI::App& command) {
    const std::string path = commandPath(command);
    // The root has an empty path and is left out, since the script's path already starts as kvx. A
    // group a with a verb b gives "kvx a"|"kvx a b".
    if (!path.empty()) known += (known.empty() ? "" : "|") + std::string("\"kvx ") + path + "\"";
  });
  // With no subcommands the pattern list would be empty, which bash rejects as a syntax error, so
  // the whole line is left out.
  if (!known.empty()) script << "      " << known << ") path=\"$path $word\" ;;\n";
  script << "    esac\n"
            "  done\n"
            "  case \"$path\" in\n";
  forEachCommand(app, [&](const CLI::App& command) {
    const std::string path = commandPath(command);
    std::string words;
    for (const CLI::App* sub : visibleCommands(command)) words += " " + sub->get_name();
    words += optionWords(command);
    // The words begin with a space, which substr(1) drops. For an empty string that call would
    // throw, hence the 0.
    script << "    \"kvx" << (path.empty() ? "" : " " + path) << "\") words=\"" << words.substr(words.empty() ? 0 : 1)
           << "\" ;;\n";
  });
  script << "  esac\n"
            "  if [[ $cur == -* || -n $words ]]; then\n"
            "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
            "  fi\n"
            "  [[ ${#COMPREPLY[@]} -eq 0 ]] && COMPREPLY=($(compgen -f -- \"$cur\"))\n"
            "  return 0\n"
            "}\n"
            "complete -F _kvx kvx\n";
  return script.str();
}

std::string manPage(const CLI::App& app, std::string_view version) {
  std::ostringstream page;
  // The date field is left empty, so the page depends only on the definitions and the version.
  page << ".TH KVX 1 \"\" \"kvx " << roff(version) << "\" \"User Commands\"\n"
       << ".SH NAME\nkvx \\- " << roff(app.get_description()) << "\n"
       << ".SH SYNOPSIS\n.B kvx\nGROUP VERB [ARGUMENTS] [OPTIONS]\n.br\n.B kvx \\-\\-help\n|\n.B \\-\\-version\n"
       << ".SH DESCRIPTION\nEach group of commands works on one part of the device instance. Every group and verb "
          "takes \\fB\\-\\-help\\fR.\n"
       << ".SH COMMANDS\n";
  for (const CLI::App* group : visibleCommands(app)) {
    forEachCommand(*group, [&](const CLI::App& command) {
      // The address tells the group itself from the commands below it, since forEachCommand passes
      // the same object on. The group gets a section heading, the others a tagged paragraph.
      page << (&command == group ? ".SS " : ".TP\n.B ") << roff(synopsis(command)) << "\n"
           << roff(command.get_description()) << "\n";
      // Indents the options under their command. It must be closed by .RE for every command, or
      // the indentation would build up down the page.
      page << ".RS\n";
      describeOptions(page, command);
      // Subcommands inherit their group's footer; it is said once, with the group.
      const bool ownFooter = !command.get_parent() || command.get_footer() != command.get_parent()->get_footer();
      if (ownFooter && !command.get_footer().empty()) page << ".PP\n" << roff(command.get_footer()) << "\n";
      page << ".RE\n";
    });
  }
  page << ".SH EXIT STATUS\n"
          ".TP\n.B 0\nsuccess\n"
          ".TP\n.B 1\nthe operation failed\n"
          ".TP\n.B 2\nusage error: the command line is wrong\n"
          ".TP\n.B 3\nthe remote side reported an error (an SNMP error status)\n"
          ".TP\n.B 4\nno answer in time\n"
          ".PP\nErrors are written to standard error as \\fBkvx: what: why\\fR.\n";
  return page.str();
}

}  // namespace kvx::tools
