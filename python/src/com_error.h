// kvx.ComError: a failed COM call as a Python exception, carrying the
// HRESULT and what the object's error information said.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "kvx/com/dispatch_client.h"

namespace kvx::python {

// Defines kvx.ComError in `module`.
void addComError(pybind11::module_& module);

// Raises ComError for a failed call (throws pybind11::error_already_set).
[[noreturn]] void raiseComError(const com::DispatchResult& result);
// Raises ComError for a failure that has no dispatch result (creation,
// connection): `what` says what was being done.
[[noreturn]] void raiseComError(com::HRESULT hr, const std::string& what);

}  // namespace kvx::python
