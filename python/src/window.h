// kvx.Window and kvx.host_control: controls activated in place inside a Qt
// window that the module shows and whose event loop it runs.
//
//   window = kvx.Window("Reader", 320, 120)
//   control = window.host("KvxTest.SampleControl", 10, 10, 300, 40)
//   events = kvx.WithEvents(control, Handler())
//   kvx.run()                      # until kvx.quit() or the window closes
//
// A window keeps the controls it hosts active until it is closed (close(),
// the user closing it, or the window object being collected); closing the
// last window ends kvx.run() with 0. The platform is Qt's (set
// QT_QPA_PLATFORM=offscreen to run without a display).
#pragma once

#include <pybind11/pybind11.h>

namespace kvx::python {

void addWindow(pybind11::module_& module);

}  // namespace kvx::python
