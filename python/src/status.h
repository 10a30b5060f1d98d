// kvx.status_text, kvx.status_name, the status code constants and
// kvx.home().
#pragma once

#include <pybind11/pybind11.h>

namespace kvx::python {

void addStatus(pybind11::module_& module);

}  // namespace kvx::python
