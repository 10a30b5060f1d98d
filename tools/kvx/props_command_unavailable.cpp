// kvx props in a build without the user interface: the command exists, so
// that scripts get a clear answer, and says why it cannot run.
#include "commands.h"

namespace kvx::tools {

void addPropsCommand(CLI::App& app) {
  CLI::App* props = app.add_subcommand("props", "the property pages of a COM object (needs the user interface)");
  props->allow_extras();
  props->callback([] { throw CommandError("props: this kvx was built without the user interface"); });
}

}  // namespace kvx::tools
