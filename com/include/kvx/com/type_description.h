// What a host learns about an object's members from its type information:
// the names, kinds, parameters and help strings that a script host needs
// to call members by name, pass [out] arguments and show help.
//
//   TypeDescription type;
//   if (SUCCEEDED(describeObject(dispatch, &type)))
//     if (const MemberInfo* measure = type.find("measure")) ...
//
// Members are read through ITypeInfo::GetFuncDesc, GetNames and
// GetDocumentation, in the dispatch form: the [retval] is the result and
// is not a parameter. A property's get, put and putref descriptions merge
// into one MemberInfo; its parameters are the get's (a put's value is not
// listed). Names are UTF-8; find() ignores ASCII case, as GetIDsOfNames
// does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kvx/com/dispatch.h"
#include "kvx/com/type_info.h"
#include "kvx/com/variant.h"
#include "kvx/platform/export.h"

namespace kvx::com {

struct ParamInfo {
  std::string name;
  // The value's type; for an [out] parameter the pointed-to type.
  VARTYPE vt = VT_EMPTY;
  bool out = false;
  bool optional = false;
};

struct KVX_EXPORT MemberInfo {
  std::string name;
  DISPID dispid = DISPID_UNKNOWN;
  bool method = false;
  bool get = false;
  bool put = false;
  bool putRef = false;
  std::vector<ParamInfo> params;
  // The type of the result (the [retval], or a get's value); VT_EMPTY when
  // the member gives none.
  VARTYPE result = VT_EMPTY;
  std::string help;

  size_t outCount() const;
};

struct KVX_EXPORT TypeDescription {
  std::string name;
  std::string help;
  GUID iid{};
  std::vector<MemberInfo> members;

  const MemberInfo* find(std::string_view name) const;
  const MemberInfo* find(DISPID dispid) const;
};

// Reads every function of `info`.
KVX_EXPORT HRESULT describeType(ITypeInfo* info, TypeDescription* description);
// The object's own interface, through IDispatch::GetTypeInfo(0).
KVX_EXPORT HRESULT describeObject(IDispatch* object, TypeDescription* description);
// The event interface the object names as its default source, through
// IProvideClassInfo: the coclass's implemented type flagged default and
// source. E_NOINTERFACE when the object gives no class information,
// TYPE_E_ELEMENTNOTFOUND when its class has no default source.
KVX_EXPORT HRESULT describeDefaultSource(IUnknown* object, TypeDescription* description);

// A readable signature, e.g. "Measure(text, [out] length) -> BSTR".
KVX_EXPORT std::string signatureOf(const MemberInfo& member);
// The name of a VARIANT type, e.g. "BSTR", "I4", "DISPATCH".
KVX_EXPORT std::string_view typeName(VARTYPE vt);

}  // namespace kvx::com
