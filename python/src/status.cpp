// Status codes and the device instance, from the libraries' own tables.
#include "status.h"

#include <map>

#include "kvx/platform/instance.h"
#include "kvx/status_index.h"

namespace py = pybind11;

namespace kvx::python {

void addStatus(py::module_& module) {
  module.def(
      "status_text",
      [](uint32_t code) {
        const std::string_view text = kvx::status_index::textOf(code);
        return text.empty() ? kvx::status_index::describe(code) : std::string(text);
      },
      py::arg("code"), "What a status code means, in words (its description when the system does not know it).");
  module.def(
      "status_name", [](uint32_t code) { return kvx::status_index::describe(code); }, py::arg("code"),
      "One line naming a status code: value, name, facility and severity.");
  module.def(
      "home", [] { return kvx::platform::instanceHome().string(); },
      "The device instance directory ($KVX_HOME), created on first use.");

  // Every code under its name; a name two libraries share is left out at
  // the top level rather than given one of the values by chance, and is
  // reachable as status_codes()[...].
  std::map<std::string_view, int> uses;
  for (const auto& entry : kvx::status_index::allStatusCodes()) ++uses[entry.name];
  py::dict codes;
  for (const auto& entry : kvx::status_index::allStatusCodes()) {
    const std::string qualified = std::string(entry.group) + "." + std::string(entry.name);
    codes[py::str(qualified)] = entry.value;
    const std::string name(entry.name);
    if (uses[entry.name] == 1 && !py::hasattr(module, name.c_str())) module.attr(name.c_str()) = entry.value;
  }
  module.def(
      "status_codes", [codes] { return codes; },
      "Every status code of the system as {'group.Name': value}.");
}

}  // namespace kvx::python
