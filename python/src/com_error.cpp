// ComError: its attributes are set on the instance, so that a handler can
// read them whichever way it was raised.
#include "com_error.h"

#include <cstdio>

namespace py = pybind11;

namespace kvx::python {
namespace {

PyObject* comErrorType = nullptr;

uint32_t unsignedCode(com::HRESULT hr) { return static_cast<uint32_t>(hr); }

[[noreturn]] void raise(const std::string& message, com::HRESULT hr, const std::string& description,
                        const std::string& source, py::object argerr) {
  py::object error = py::reinterpret_borrow<py::object>(comErrorType)(message);
  error.attr("hresult") = unsignedCode(hr);
  error.attr("description") = description;
  error.attr("source") = source;
  error.attr("argerr") = std::move(argerr);
  PyErr_SetObject(comErrorType, error.ptr());
  throw py::error_already_set();
}

}  // namespace

void addComError(py::module_& module) {
  comErrorType = PyErr_NewExceptionWithDoc(
      "kvx.ComError",
      "A COM call failed.\n\n"
      "hresult      the failure code (the member's own code when it reported one)\n"
      "description  what the object's error information said, else the failure in words\n"
      "source       the ProgID of the object that reported it, or ''\n"
      "argerr       the refused argument's position (1 for the first), or None",
      PyExc_Exception, nullptr);
  if (!comErrorType) throw py::error_already_set();
  module.add_object("ComError", py::reinterpret_borrow<py::object>(comErrorType));
}

void raiseComError(const com::DispatchResult& result) {
  // An exception the member raised carries its own code; Invoke's own
  // DISP_E_EXCEPTION says only that there was one.
  const com::HRESULT hr = result.hr == com::DISP_E_EXCEPTION && com::FAILED(result.scode) ? result.scode : result.hr;
  py::object argerr = result.argument ? py::object(py::int_(result.argument)) : py::object(py::none());
  raise(result.message, hr, result.description.empty() ? result.message : result.description, result.source,
        std::move(argerr));
}

void raiseComError(com::HRESULT hr, const std::string& what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", unsignedCode(hr));
  const std::string message = what + " (" + code + ")";
  raise(message, hr, message, "", py::none());
}

}  // namespace kvx::python
