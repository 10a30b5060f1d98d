// Windows as Qt widgets, each control in it through a ControlHost.
#include "window.h"

#include <QApplication>
#include <QWidget>
#include <memory>
#include <vector>

#include "com_error.h"
#include "dispatch_object.h"
#include "kvx/platform/window.h"
#include "kvx/ui/control_host.h"
#include "message_loop.h"

namespace py = pybind11;

namespace kvx::python {
namespace {

// Puts COM controls inside a top-level Qt window driven from Python. The constructor makes sure
// the Qt application exists, then creates and shows the widget; host() activates a control through
// a ControlHost on that widget and keeps the host in hosts_. close() takes this down in reverse
// order and also serves the destructor and the with statement. A null widget_ marks the closed
// state, which host(), isOpen() and the title methods test.
class Window {
public:
  Window(const std::string& title, int width, int height) {
    // Qt needs a QApplication before the first widget is made. Once this call has created it,
    // kvx.pump and kvx.run use Qt's loop.
    application();
    widget_ = std::make_unique<QWidget>();
    widget_->setWindowTitle(QString::fromStdString(title));
    widget_->resize(width, height);
    widget_->show();
  }
  ~Window() { close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  py::object host(py::object control, int x, int y, int width, int height) {
    if (!widget_) throw py::value_error("the window is closed");
    if (py::isinstance<py::str>(control))
      control = wrapDispatch(DispatchObject::create(control.cast<std::string>()));
    if (!py::isinstance<DispatchObject>(control)) throw py::type_error("host takes a ProgID or a kvx.Dispatch object");
    auto host = std::make_unique<kvx::ui::ControlHost>(widget_.get());
    // Zero or less means the rest of the window: at x = 20 in a window 320 wide the control gets
    // 300.
    if (width <= 0) width = widget_->width() - x;
    if (height <= 0) height = widget_->height() - y;
    const com::HRESULT hr = host->activate(control.cast<DispatchObject&>().object(), QRect(x, y, width, height));
    // On failure the local host is destroyed as the exception leaves, so hosts_ holds only
    // controls that were activated.
    if (com::FAILED(hr)) raiseComError(hr, "cannot activate the control in the window");
    hosts_.push_back(std::move(host));
    return control;
  }

  void close() {
    // The controls go first: their windows are children of the widget's.
    for (auto& host : hosts_) (void)host->close();
    hosts_.clear();
    if (widget_) widget_->close();
    // With widget_ null and hosts_ empty, a second close() does nothing, as when the destructor
    // follows an explicit close.
    widget_.reset();
  }

  bool isOpen() const { return widget_ && widget_->isVisible(); }
  uintptr_t handle() const {
    // Taken from the first host, so it is 0 again after close() has emptied hosts_.
    return hosts_.empty() ? 0 : reinterpret_cast<uintptr_t>(hosts_.front()->hostWindow());
  }
  py::list controlHandles() const {
    py::list handles;
    for (const auto& host : hosts_) handles.append(reinterpret_cast<uintptr_t>(host->controlWindow()));
    return handles;
  }
  std::string title() const { return widget_ ? widget_->windowTitle().toStdString() : std::string(); }
  void setTitle(const std::string& title) {
    if (widget_) widget_->setWindowTitle(QString::fromStdString(title));
  }

private:
  std::unique_ptr<QWidget> widget_;
  std::vector<std::unique_ptr<kvx::ui::ControlHost>> hosts_;
};

}  // namespace

void addWindow(py::module_& module) {
  py::class_<Window>(module, "Window", "A top-level Qt window that hosts controls.")
      .def(py::init<const std::string&, int, int>(), py::arg("title") = "kvx", py::arg("width") = 320,
           py::arg("height") = 240)
      .def("host", &Window::host, py::arg("control"), py::arg("x") = 0, py::arg("y") = 0, py::arg("width") = 0,
           py::arg("height") = 0,
           "Activates a control (a ProgID or a kvx.Dispatch object) in place at x, y, width, height (0: the rest "
           "of the window) and returns the control.")
      .def("close", &Window::close, "Deactivates and closes the hosted controls and closes the window.")
      .def_property_readonly("is_open", &Window::isOpen)
      .def_property("title", &Window::title, &Window::setTitle)
      .def_property_readonly("handle", &Window::handle, "The window handle the controls are children of (0 before the first).")
      .def_property_readonly("control_handles", &Window::controlHandles, "The hosted controls' own window handles.")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](Window& self, py::args) {
        self.close();
        return false;
      });

  module.def(
      "host_control",
      [](py::object control, py::object parent) {
        const bool ownWindow = parent.is_none();
        // Made by calling the Python class, so that the window is a Python object keepAlive can
        // hold. Its defaults give 320 by 240, and the zero sizes passed to host() make the control
        // fill it.
        py::object window = ownWindow ? py::module_::import("kvx").attr("Window")() : parent;
        py::object hosted = window.cast<Window&>().host(control, 0, 0, 0, 0);
        // A window made here lives as long as its control.
        if (ownWindow) hosted.cast<DispatchObject&>().keepAlive(window);
        return hosted;
      },
      py::arg("progid"), py::arg("parent") = py::none(),
      "Activates a control (a ProgID or a kvx.Dispatch object) in place filling parent, a kvx.Window (a new one "
      "when None), and returns the control.");
  module.def(
      "window_parent",
      [](uintptr_t handle) {
        // Window handles cross to Python as plain integers and become an HWND again only for this
        // call.
        return reinterpret_cast<uintptr_t>(kvx::platform::getParent(reinterpret_cast<kvx::platform::HWND>(handle)));
      },
      py::arg("handle"), "The parent of a window handle, 0 for none.");
}

}  // namespace kvx::python
