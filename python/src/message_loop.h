// The thread's message loop, as a script drives it.
//
// kvx.pump(timeout=0) handles what is queued for the thread, waiting up to
// `timeout` seconds for more; it returns False when the queue asked the
// loop to end (kvx.quit), True otherwise. kvx.run() handles messages until
// kvx.quit(code) and returns the code. Once a kvx.Window exists the thread
// runs Qt's event loop instead, which also pumps the thread's queue, so
// windows, controls and events keep working together. Ctrl+C interrupts
// both.
#pragma once

#include <pybind11/pybind11.h>

class QApplication;

namespace kvx::python {

// The application object, made on first use on the calling thread (which
// must be the thread that imported kvx).
QApplication& application();

void addMessageLoop(pybind11::module_& module);

}  // namespace kvx::python
