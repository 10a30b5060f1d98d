// The kvx module: COM automation, events, windows and status codes for
// Python scripts on the device.
//
// Importing it joins the importing thread to a single-threaded apartment;
// objects are used on that thread, which also pumps their messages.
#include <pybind11/pybind11.h>

#include "com_error.h"
#include "dispatch_object.h"
#include "events.h"
#include "kvx/com/runtime.h"
#include "message_loop.h"
#include "status.h"
#include "window.h"

namespace py = pybind11;

PYBIND11_MODULE(kvx, module) {
  module.doc() =
      "Scripting the device: kvx.Dispatch(progid) drives COM objects by name, kvx.WithEvents connects their "
      "events, kvx.Window hosts controls, kvx.pump/kvx.run handle messages.";
  const kvx::com::HRESULT hr = kvx::com::CoInitializeEx(nullptr, kvx::com::COINIT_APARTMENTTHREADED);
  if (kvx::com::FAILED(hr) && hr != kvx::com::RPC_E_CHANGED_MODE) throw std::runtime_error("the COM runtime cannot start");
  kvx::python::addComError(module);
  kvx::python::addDispatch(module);
  kvx::python::addEvents(module);
  kvx::python::addMessageLoop(module);
  kvx::python::addWindow(module);
  kvx::python::addStatus(module);
}
