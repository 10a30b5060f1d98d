// Dispatch objects: name resolution, calls with [out] parameters, and the
// Python class made once per interface from its type information, which is
// what dir() and help() read.
#include "dispatch_object.h"

#include <deque>
#include <map>
#include <mutex>

#include "com_error.h"
#include "kvx/com/com_ptr.h"
#include "kvx/platform/text.h"
#include "variant_convert.h"

namespace py = pybind11;

namespace kvx::python {
namespace {

using namespace kvx::com;

// Type descriptions are read once per interface: every object of a class
// shares one.
std::shared_ptr<const TypeDescription> describe(IDispatch* object) {
  // The mutex guards only the map. An object is described before the lock is taken, so a slow call
  // into it does not hold up other threads.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const TypeDescription>> byInterface;
  auto description = std::make_shared<TypeDescription>();
  // Null means there is no type information; the object still works, with its members looked up by
  // name.
  if (!object || FAILED(describeObject(object, description.get()))) return nullptr;
  // The key is the raw bytes of the interface id. The length is passed explicitly because an id
  // may contain zero bytes.
  const std::string key(reinterpret_cast<const char*>(&description->iid), sizeof description->iid);
  std::lock_guard lock(mutex);
  // If the interface is already known, emplace keeps the stored description and the new one is
  // dropped, so all objects of an interface point to the same one.
  auto [it, added] = byInterface.emplace(key, std::move(description));
  return it->second;
}

// Looks only at the length and the leading underscores: "__len__" counts, "__a" is too short.
// Python probes objects for such names, and those probes must not turn into COM calls.
bool isDunder(const std::string& name) { return name.size() > 4 && name.rfind("__", 0) == 0; }

// Shapes a call's results the way a Python function would return them: None for nothing, the bare
// value for one, a tuple for more. The member's own result comes first, then the [out] values in
// parameter order.
py::object valuesOf(const Variant& result, bool hasResult, std::deque<OutArgument>& outs) {
  py::list values;
  if (hasResult) values.append(fromVariant(result));
  for (OutArgument& out : outs) values.append(fromVariant(out.value()));
  if (values.empty()) return py::none();
  if (values.size() == 1) return values[0];
  return py::tuple(values);
}

std::string memberDoc(const MemberInfo& member) {
  std::string text = signatureOf(member);
  if (!member.help.empty()) text += "\n\n" + member.help;
  return text;
}

py::object wrap(DispatchObject object);

}  // namespace

// The description is read through client_, so client_ must be initialised first, which means
// declared ahead of type_ in the class.
DispatchObject::DispatchObject(DispatchClient client) : client_(std::move(client)), type_(describe(client_.object())) {}

DispatchObject DispatchObject::create(const std::string& progId) {
  DispatchClient client;
  const HRESULT hr = DispatchClient::create(kvx::platform::utf8ToUtf16(progId), &client);
  if (FAILED(hr)) raiseComError(hr, "cannot create '" + progId + "'");
  return DispatchObject(std::move(client));
}

// Finds a member by name and remembers it. Type information is asked first, because it also tells
// methods from properties; the object itself is asked only when that has no answer. A failed
// lookup throws before anything is stored, so the name is tried afresh next time.
const DispatchObject::Resolved& DispatchObject::resolve(const std::string& name) {
  if (auto found = resolved_.find(name); found != resolved_.end()) return found->second;
  Resolved resolved;
  resolved.name = kvx::platform::utf8ToUtf16(name);
  // The member points into the description that type_ holds and is valid only as long as that is.
  if (type_) resolved.member = type_->find(name);
  if (resolved.member) {
    resolved.dispid = resolved.member->dispid;
  } else {
    const HRESULT hr = client_.idOf(resolved.name, &resolved.dispid);
    if (FAILED(hr)) throw py::attribute_error("'" + repr() + "' has no member '" + name + "'");
  }
  return resolved_.emplace(name, resolved).first->second;
}

py::object DispatchObject::getAttribute(py::handle self, const std::string& name) {
  if (isDunder(name)) throw py::attribute_error(name);
  const Resolved& resolved = resolve(name);
  const MemberInfo* member = resolved.member;
  // Reading a method, or a property that takes arguments, calls nothing yet. It returns a
  // BoundMember that holds a reference to the Python object, so the object lives at least until
  // the call.
  if (member && (member->method || !member->params.empty()))
    return py::cast(BoundMember(py::reinterpret_borrow<py::object>(self), name));
  if (member && !member->get) throw py::attribute_error("'" + name + "' can only be assigned");
  DispatchParams params;
  // For a member without type information this read is also the test of what it is. The three
  // codes below say that it is no plain property, and a callable is returned in its place; other
  // failures are raised.
  DispatchResult result = client_.invoke(resolved.dispid, DISPATCH_PROPERTYGET, params, resolved.name);
  // Without type information a member that is not a property is a method.
  if (!member && (result.hr == DISP_E_MEMBERNOTFOUND || result.hr == DISP_E_BADPARAMCOUNT ||
                  result.hr == DISP_E_PARAMNOTOPTIONAL))
    return py::cast(BoundMember(py::reinterpret_borrow<py::object>(self), name));
  if (!result) raiseComError(result);
  return fromVariant(result.value);
}

void DispatchObject::setAttribute(const std::string& name, py::handle value) {
  // Any leading underscore is refused, not just two, so private Python names set on the object
  // never reach COM.
  if (name.rfind("_", 0) == 0) throw py::attribute_error("'" + name + "' is not a member");
  const Resolved& resolved = resolve(name);
  Variant converted = toVariant(value);
  WORD flags = DISPATCH_PROPERTYPUT;
  // Assignment by reference is used only when the value is an object and the member offers no
  // ordinary put. A member that offers both gets the ordinary put.
  if (converted.vt == VT_DISPATCH && resolved.member && resolved.member->putRef && !resolved.member->put)
    flags = DISPATCH_PROPERTYPUTREF;
  std::vector<NamedArgument> named;
  // IDispatch expects the new value of a property as a named argument with this special id, not as
  // a positional one.
  named.push_back({DISPID_PROPERTYPUT, std::move(converted)});
  DispatchParams params({}, std::move(named));
  DispatchResult result = client_.invoke(resolved.dispid, flags, params, resolved.name);
  if (!result) raiseComError(result);
}

// Builds the argument list from the type information, so callers pass only the inputs and get the
// [out] values back as results. For parameters (in, out, in) a call with (1, 2) sends 1, a
// reference to fresh storage, 2.
py::object DispatchObject::call(const std::string& name, py::args arguments) {
  const Resolved& resolved = resolve(name);
  const MemberInfo* member = resolved.member;
  std::vector<Variant> positional;
  // [out] storage must not move while Invoke writes through it.
  std::deque<OutArgument> outs;
  // Counts the Python arguments used so far; [out] parameters do not advance it.
  size_t next = 0;
  if (member) {
    for (const ParamInfo& param : member->params) {
      if (param.out) {
        outs.emplace_back(param.vt);
        positional.push_back(outs.back().reference());
      } else if (next < arguments.size()) {
        positional.push_back(toVariant(arguments[next++]));
      } else {
        // The list ends at the first input the caller left out, and later [out] parameters are not
        // sent either. A gap would shift the positions of those that follow.
        break;
      }
    }
  }
  // Arguments beyond what the type information lists go as given, so
  // that the member itself says what it makes of them.
  for (; next < arguments.size(); ++next) positional.push_back(toVariant(arguments[next]));
  DispatchParams params(std::move(positional));
  DispatchResult result =
      client_.invoke(resolved.dispid, DISPATCH_METHOD | DISPATCH_PROPERTYGET, params, resolved.name);
  // This has to come before the [out] values are read, as they mean nothing after a failed call.
  if (!result) raiseComError(result);
  // A declared result type decides when there is one, so a declared result that comes back empty
  // still keeps its place in the tuple. Without type information only the value itself can tell.
  const bool hasResult = member ? member->result != VT_EMPTY : result.value.vt != VT_EMPTY;
  return valuesOf(result.value, hasResult, outs);
}

py::list DispatchObject::names() const {
  py::list names;
  if (type_) {
    for (const MemberInfo& member : type_->members) names.append(member.name);
  }
  return names;
}

std::string DispatchObject::documentation() const {
  if (!type_) return "A COM object without type information; its members are found by name when used.";
  std::string text = type_->name;
  if (!type_->help.empty()) text += ": " + type_->help;
  text += "\n";
  for (const MemberInfo& member : type_->members) {
    text += "\n  " + signatureOf(member);
    if (!member.help.empty()) text += "\n      " + member.help;
  }
  return text;
}

std::string DispatchObject::memberDocumentation(const std::string& name) const {
  // Without a description the signature is unknown, and the text falls back to the bare name, as
  // in "Open(...)".
  const MemberInfo* member = type_ ? type_->find(name) : nullptr;
  return member ? memberDoc(*member) : name + "(...)";
}

std::string DispatchObject::repr() const {
  return "<kvx.Dispatch " + (type_ && !type_->name.empty() ? type_->name : std::string("object")) + ">";
}

py::object BoundMember::call(py::args arguments) {
  // The call goes to the DispatchObject inside the Python object and not to a copy, so names
  // already resolved there are reused.
  return target_.cast<DispatchObject&>().call(name_, std::move(arguments));
}

std::string BoundMember::documentation() const {
  return target_.cast<const DispatchObject&>().memberDocumentation(name_);
}

namespace {

// The Python class of an interface: a subclass of kvx.DispatchObject with
// a property or method per member, each documented from the type
// information, so that dir() and help() show them. Made once per
// interface and kept in the module.
py::object classFor(const TypeDescription& type, const DispatchObject& sample) {
  py::module_ module = py::module_::import("kvx");
  // The dictionary is made by addDispatch and has to exist before the first object is wrapped.
  py::dict classes = module.attr("_classes");
  const py::bytes key(reinterpret_cast<const char*>(&type.iid), sizeof type.iid);
  if (classes.contains(key)) return classes[key];

  py::options options;
  // The generated Python signature would show only self and *args; memberDoc already begins with
  // the member's real signature.
  options.disable_function_signatures();
  py::dict namespace_;
  namespace_["__doc__"] = sample.documentation();
  namespace_["__module__"] = "kvx";
  const std::string className = type.name.empty() ? "DispatchObject" : type.name;
  // Calling type with a name, bases and a namespace is what a class statement does at run time.
  py::object cls = py::module_::import("builtins").attr("type")(className, py::make_tuple(module.attr("DispatchObject")),
                                                                 namespace_);
  py::object property = py::module_::import("builtins").attr("property");
  for (const MemberInfo& member : type.members) {
    // Double-underscore names are skipped so that a COM member cannot replace a Python special
    // method of the class.
    if (member.name.empty() || isDunder(member.name)) continue;
    // The lambdas capture a copy of the name, since the class stays in the module for longer than
    // the loop variable lives.
    const std::string name = member.name;
    if (member.method || !member.params.empty()) {
      py::setattr(cls, name.c_str(),
                  py::cpp_function(
                      [name](DispatchObject& self, py::args arguments) { return self.call(name, std::move(arguments)); },
                      py::name(name.c_str()), py::is_method(cls), py::doc(memberDoc(member).c_str())));
    } else if (member.get) {
      // The getter takes the Python object itself, because getAttribute may need to put it into a
      // BoundMember.
      py::cpp_function getter(
          [name](py::object self) { return self.cast<DispatchObject&>().getAttribute(self, name); });
      // No setter is given: DispatchObject defines __setattr__, which Python consults before any
      // property, so assignments go to setAttribute. Members that can only be assigned get no
      // class entry and reach the error in getAttribute.
      py::setattr(cls, name.c_str(), property(getter, py::none(), py::none(), memberDoc(member)));
    }
  }
  classes[key] = cls;
  return cls;
}

py::object wrap(DispatchObject object) {
  const TypeDescription* type = object.type();
  if (!type) return py::cast(std::move(object));
  py::object cls = classFor(*type, object);
  // pybind11 casts to the registered class, not to one made at run time. The object is therefore
  // cast to a plain DispatchObject first and passed to the subclass, whose inherited constructor
  // copies it.
  return cls(py::cast(std::move(object)));
}

}  // namespace

py::object wrapDispatch(DispatchObject object) { return wrap(std::move(object)); }

void addDispatch(py::module_& module) {
  // An empty dictionary of classes by interface id, filled by classFor as objects are wrapped.
  module.attr("_classes") = py::dict();
  py::class_<DispatchObject>(module, "DispatchObject",
                             "A COM object driven through IDispatch; its members are attributes.")
      .def(py::init([](const DispatchObject& other) { return other; }))
      .def("__getattr__",
           [](py::object self, const std::string& name) {
             // Python calls __getattr__ only after the normal lookup has failed, so members built
             // into the interface's class are found first and this serves the rest.
             return self.cast<DispatchObject&>().getAttribute(self, name);
           })
      .def("__setattr__", &DispatchObject::setAttribute)
      .def("__dir__", &DispatchObject::names)
      .def("__repr__", &DispatchObject::repr)
      .def("__eq__",
           [](const DispatchObject& self, py::handle other) {
             if (!py::isinstance<DispatchObject>(other)) return false;
             // Identity is the IUnknown an object answers.
             ComPtr<IUnknown> mine;
             ComPtr<IUnknown> theirs;
             // COM requires an object to return the same pointer each time it is asked for
             // IUnknown, whereas pointers to its other interfaces may differ. That makes this
             // comparison valid for two wrappers of one object.
             self.object()->QueryInterface(IUnknown::iid, mine.putVoid());
             other.cast<const DispatchObject&>().object()->QueryInterface(IUnknown::iid, theirs.putVoid());
             return mine.get() == theirs.get();
           })
      .def("__hash__", [](const DispatchObject& self) {
        ComPtr<IUnknown> identity;
        self.object()->QueryInterface(IUnknown::iid, identity.putVoid());
        // The hash uses the same pointer as __eq__, so wrappers that compare equal also find each
        // other in sets and dictionaries.
        return reinterpret_cast<uintptr_t>(identity.get());
      });

  py::class_<BoundMember>(module, "BoundMember", "A member of a COM object, ready to be called.")
      .def("__call__", &BoundMember::call)
      .def_property_readonly("__doc__", &BoundMember::documentation)
      .def("__repr__", [](const BoundMember& self) { return "<kvx member " + self.name() + ">"; });

  module.def(
      "Dispatch", [](const std::string& progId) { return wrap(DispatchObject::create(progId)); }, py::arg("progid"),
      "Creates the object registered under a ProgID (or a CLSID in braces) and returns it with its members as "
      "attributes.");
}

}  // namespace kvx::python
