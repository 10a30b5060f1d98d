// kvx.Dispatch objects: an IDispatch whose members are Python attributes.
//
// Attribute reads resolve the name once per object (through the type
// information when the object gives it, else through GetIDsOfNames) and
// keep the identifier and the member's kind: a property is read, a method
// (or a property that takes arguments) comes back as a bound callable.
// Attribute writes are property puts (a putref for an object value when
// the member has one). Calls pass [out] parameters from the type
// information and return them after the result, as a tuple when there is
// more than one value. Every failure raises kvx.ComError.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "kvx/com/dispatch_client.h"
#include "kvx/com/type_description.h"

namespace kvx::python {

class DispatchObject {
public:
  explicit DispatchObject(com::DispatchClient client);

  // kvx.Dispatch("ProgID" or "{CLSID}").
  static DispatchObject create(const std::string& progId);

  com::IDispatch* object() const { return client_.object(); }
  // The type information, read once per interface; null when the object
  // gives none.
  const com::TypeDescription* type() const { return type_.get(); }

  // `self` is this object's Python face, which a bound method keeps.
  pybind11::object getAttribute(pybind11::handle self, const std::string& name);
  void setAttribute(const std::string& name, pybind11::handle value);
  // Calls `name` with positional Python arguments.
  pybind11::object call(const std::string& name, pybind11::args arguments);
  pybind11::list names() const;
  std::string documentation() const;
  std::string memberDocumentation(const std::string& name) const;
  std::string repr() const;

  // Keeps `owner` alive as long as this object (a window hosting it).
  void keepAlive(pybind11::object owner) { owner_ = std::move(owner); }

private:
  struct Resolved {
    com::DISPID dispid = com::DISPID_UNKNOWN;
    const com::MemberInfo* member = nullptr;  // null without type information
    std::u16string name;                      // for failure messages, converted once
  };
  const Resolved& resolve(const std::string& name);

  com::DispatchClient client_;
  std::shared_ptr<const com::TypeDescription> type_;
  std::unordered_map<std::string, Resolved> resolved_;
  pybind11::object owner_;
};

// A method of an object, bound: calling it calls the member.
class BoundMember {
public:
  BoundMember(pybind11::object target, std::string name) : target_(std::move(target)), name_(std::move(name)) {}
  pybind11::object call(pybind11::args arguments);
  std::string documentation() const;
  const std::string& name() const { return name_; }

private:
  pybind11::object target_;
  std::string name_;
};

// The Python object for `object`: an instance of its interface's class.
pybind11::object wrapDispatch(DispatchObject object);

void addDispatch(pybind11::module_& module);

}  // namespace kvx::python
