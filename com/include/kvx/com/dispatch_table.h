// The static description of a dispatch interface, which stands where a type
// library stood: it drives GetIDsOfNames, Invoke and the interface's
// ITypeInfo.
//
// One InterfaceDescription per interface lists its members in slot order.
// A member has a name, a dispatch identifier, a kind (method, property get,
// property put), its parameters (name, VARTYPE, direction) and a help
// string. A property's get and put share name and identifier. Members of a
// dual interface also carry the call into the C++ object; members of an
// event interface (a pure dispinterface) carry none.
//
// Control authors do not fill these by hand: dispatch_binding.h deduces the
// parameter types from a pointer to the interface's member function, so a
// table reads
//
//   inline constexpr MemberDescription kSampleMembers[] = {
//       dispGet<&ISample::get_Text>(1, u"Text"),
//       dispPut<&ISample::put_Text>(1, u"Text", {u"newVal"}),
//       dispMethod<&ISample::Compute>(3, u"Compute", {u"input", u"doubled", retval(u"result")}),
//   };
//   inline constexpr InterfaceDescription kSampleInterface{ISample::iid, u"ISample", kSampleMembers};
//
// Names are compared without regard to case, as scripting hosts expect.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kvx/com/dispatch.h"
#include "kvx/com/types.h"
#include "kvx/com/variant.h"
#include "kvx/platform/export.h"

namespace kvx::com {

// The values are those of INVOKEKIND and the DISPATCH_ flags, so a kind
// can be tested against Invoke's wFlags directly.
enum class MemberKind : uint8_t { method = 1, propertyGet = 2, propertyPut = 4 };

// [in] values arrive by value; [out] and [retval] ones by pointer. A member
// has at most one [retval] and it is its last parameter.
enum class ParamDirection : uint8_t { in, out, retval };

struct ParamDescription {
  const char16_t* name = nullptr;  // null when the table gave none
  VARTYPE vt = VT_EMPTY;           // the value's type, without VT_BYREF
  ParamDirection direction = ParamDirection::in;
};

inline constexpr size_t kMaxDispatchParams = 12;

// The object pointer is the interface the member belongs to;
// `argumentSlots` holds one VARIANT per parameter in declaration order: [in]
// slots carry the coerced value, [out]/[retval] slots are VT_BYREF pointers
// to where the value goes. (No parameter here is named `slots`: Qt defines
// that word as a macro, and hosts include these headers beside Qt's.)
using MemberCall = HRESULT (*)(void* object, VARIANT* argumentSlots);

struct MemberDescription {
  const char16_t* name = nullptr;
  DISPID dispid = DISPID_UNKNOWN;
  MemberKind kind = MemberKind::method;
  UINT paramCount = 0;
  std::array<ParamDescription, kMaxDispatchParams> params{};
  const char16_t* helpString = nullptr;
  MemberCall call = nullptr;

  constexpr std::span<const ParamDescription> parameters() const { return {params.data(), paramCount}; }
  constexpr bool hasRetval() const {
    return paramCount > 0 && params[paramCount - 1].direction == ParamDirection::retval;
  }
  // The parameters a caller passes in DISPPARAMS (all but the [retval]).
  constexpr UINT argumentCount() const { return hasRetval() ? paramCount - 1 : paramCount; }
};

struct InterfaceDescription {
  IID iid;
  const char16_t* name;
  std::span<const MemberDescription> members;
  const char16_t* helpString = nullptr;
};

// The coclass a control's IProvideClassInfo describes: its default
// (incoming) interface and its default source (event) interface; either may
// be null.
struct ClassDescription {
  CLSID clsid;
  const char16_t* name;
  const InterfaceDescription* defaultInterface;
  const InterfaceDescription* defaultSource;
  const char16_t* helpString = nullptr;
};

// The first member named `name` (any case), or null.
KVX_EXPORT const MemberDescription* findMember(const InterfaceDescription& description,
                                               std::u16string_view name);
// The first member with `dispid` whose kind is one of `flags` (DISPATCH_
// bits), or null.
KVX_EXPORT const MemberDescription* findMember(const InterfaceDescription& description, DISPID dispid,
                                               WORD flags);
// True when some member has `dispid`, whatever its kind.
KVX_EXPORT bool hasDispid(const InterfaceDescription& description, DISPID dispid);

// IDispatch::GetIDsOfNames over a description: names[0] is a member,
// names[1..] its parameters, whose identifiers are their zero-based
// positions. Unknown names give DISPID_UNKNOWN and DISP_E_UNKNOWNNAME; a
// riid other than GUID_NULL gives DISP_E_UNKNOWNINTERFACE.
KVX_EXPORT HRESULT dispatchGetIDsOfNames(const InterfaceDescription& description, REFIID riid,
                                         LPOLESTR* names, UINT count, DISPID* ids);

// IDispatch::Invoke over a description, calling into `object` (the
// interface the members belong to). Arguments come in DISPPARAMS order (the
// last one first); named arguments select parameters by position, and a
// property put takes its value as the named argument DISPID_PROPERTYPUT.
// [in] arguments are converted with VariantChangeType; [out] arguments
// must be VT_BYREF of the parameter's type or of VT_VARIANT. Outcomes:
//   DISP_E_UNKNOWNINTERFACE  riid is not GUID_NULL;
//   DISP_E_MEMBERNOTFOUND    no member with that identifier and kind;
//   DISP_E_BADPARAMCOUNT     not exactly the member's number of arguments;
//   DISP_E_PARAMNOTOPTIONAL  a property put without DISPID_PROPERTYPUT;
//   DISP_E_PARAMNOTFOUND     a named argument that names no parameter, or
//                            names one twice (*argumentError = its index);
//   DISP_E_TYPEMISMATCH,
//   DISP_E_OVERFLOW          an argument that does not convert
//                            (*argumentError = its index in rgvarg);
//   DISP_E_EXCEPTION         the member failed: *exception (when given)
//                            holds the failure code and, when the member
//                            published error information on its thread,
//                            its source, description and help.
// A [retval] lands in *result when result is not null.
KVX_EXPORT HRESULT dispatchInvoke(const InterfaceDescription& description, void* object, DISPID member,
                                  REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO* exception, UINT* argumentError);

}  // namespace kvx::com
