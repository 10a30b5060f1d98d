// Events through the host side's EventSink and EventConnection.
#include "events.h"

#include <memory>

#include "com_error.h"
#include "dispatch_object.h"
#include "kvx/com/event_sink.h"
#include "kvx/com/type_description.h"
#include "variant_convert.h"

namespace py = pybind11;

namespace kvx::python {
namespace {

using namespace kvx::com;

// Routes the events of a COM object to methods of a Python handler. The constructor reads the
// description of the default event interface, builds a sink around it and connects the sink to the
// source. From then on a fired event enters the sink's lambda, which finds the event by DISPID,
// converts its arguments and calls the matching method. The lambda and the Events object share one
// slot holding the handler, and disconnect() empties it after dropping the connection.
class Events {
public:
  Events(const DispatchObject& source, py::object handler) : handler_(handler) {
    auto description = std::make_shared<TypeDescription>();
    HRESULT hr = describeDefaultSource(source.object(), description.get());
    if (FAILED(hr)) raiseComError(hr, "the object names no event interface");
    // The sink reaches the handler through a slot shared with this
    // object, so that disconnect() cuts it off even from a sink that the
    // object still holds.
    auto target = std::make_shared<py::object>(std::move(handler));
    auto sink = EventSink::create(description->iid, [description, target](DISPID id, std::span<const VARIANT> args) {
      // Taken before anything else because the slot test, the method lookup and the argument
      // conversion all touch Python objects, and the firing code need not hold the interpreter
      // lock.
      py::gil_scoped_acquire gil;
      const MemberInfo* event = description->find(id);
      // An unknown DISPID or an emptied slot counts as success, so the firing object sees no
      // error.
      if (!event || target->is_none()) return S_OK;
      const std::string method = "On" + event->name;
      if (!py::hasattr(*target, method.c_str())) return S_OK;
      try {
        py::tuple values(args.size());
        for (size_t i = 0; i < args.size(); ++i) values[i] = fromVariant(args[i]);
        target->attr(method.c_str())(*values);
        return S_OK;
      } catch (py::error_already_set& error) {
        error.discard_as_unraisable(method.c_str());
        return DISP_E_EXCEPTION;
      }
    });
    hr = connection_.connect(source.object(), description->iid, sink.get());
    if (FAILED(hr)) raiseComError(hr, "cannot connect to the object's events");
    target_ = std::move(target);
  }

  void disconnect() {
    connection_.reset();
    // A sink someone else still holds must not reach the handler now.
    if (target_) *target_ = py::none();
  }
  bool connected() const { return connection_.connected(); }
  const py::object& handler() const { return handler_; }

private:
  EventConnection connection_;
  std::shared_ptr<py::object> target_;
  // Keeps the handler readable after disconnect(), which empties only the shared slot.
  py::object handler_;
};

}  // namespace

void addEvents(py::module_& module) {
  py::class_<Events>(module, "Events", "An object's events connected to a Python handler.")
      .def("disconnect", &Events::disconnect, "Stops the events; later events reach no handler.")
      .def_property_readonly("connected", &Events::connected)
      .def_property_readonly("handler", &Events::handler)
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](Events& self, py::args) {
        // Returning false lets an exception from the with block propagate once the events are
        // disconnected.
        self.disconnect();
        return false;
      });
  module.def(
      "WithEvents",
      [](py::object source, py::object handler) {
        if (!py::isinstance<DispatchObject>(source)) throw py::type_error("WithEvents takes a kvx.Dispatch object");
        return Events(source.cast<const DispatchObject&>(), std::move(handler));
      },
      py::arg("obj"), py::arg("handler"),
      "Connects handler's OnXxx methods to obj's events; returns the connection (disconnect() ends it).");
}

}  // namespace kvx::python
