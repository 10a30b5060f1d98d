// kvx.WithEvents: a Python object's OnXxx methods as an object's event
// handlers.
//
//   class Handler:
//       def OnMeasured(self, text, length): ...
//   events = kvx.WithEvents(control, Handler())
//   ...
//   events.disconnect()   # or `with kvx.WithEvents(...)`, or dropping it
//
// The connection is to the object's default event interface (the one its
// class information names); events are matched to methods by name, "On"
// followed by the event's name, with the event's arguments in parameter
// order. An event without a method is ignored. Handlers run on the thread
// that fires, which for this runtime's objects is the thread that created
// them and pumps its messages (kvx.pump, kvx.run). An exception in a
// handler is reported as unraisable (printed) and the firing object is
// told the event failed.
#pragma once

#include <pybind11/pybind11.h>

namespace kvx::python {

void addEvents(pybind11::module_& module);

}  // namespace kvx::python
