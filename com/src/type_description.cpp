// Reading members from ITypeInfo for hosts.
#include "kvx/com/type_description.h"

#include <algorithm>

#include "kvx/com/class_info.h"
#include "kvx/com/com_ptr.h"

namespace kvx::com {
namespace {

// Ignores ASCII case, so "Count" matches "COUNT". The sizes are compared first because std::equal
// reads as many characters from b as a has.
bool sameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

// Frees what GetTypeAttr and GetFuncDesc hand out on every path.
struct TypeAttrHolder {
  // Borrowed without a reference of its own, so the type info has to outlive the holder.
  ITypeInfo* info;
  TYPEATTR* attributes = nullptr;
  ~TypeAttrHolder() {
    if (attributes) info->ReleaseTypeAttr(attributes);
  }
};
struct FuncDescHolder {
  ITypeInfo* info;
  FUNCDESC* function = nullptr;
  ~FuncDescHolder() {
    if (function) info->ReleaseFuncDesc(function);
  }
};

// Removes one pointer level: VT_PTR to VT_I4 gives VT_I4 with *pointer true. A pointer to a
// pointer still gives VT_PTR, and so does a VT_PTR without a target, then with *pointer false.
VARTYPE valueType(const TYPEDESC& type, bool* pointer) {
  *pointer = type.vt == VT_PTR && type.lptdesc;
  return *pointer ? type.lptdesc->vt : type.vt;
}

// Finds the entry for a dispid or adds one. This is what folds the separate get and put functions
// of a property into a single member.
MemberInfo& memberFor(TypeDescription* description, DISPID dispid) {
  for (MemberInfo& member : description->members) {
    if (member.dispid == dispid) return member;
  }
  MemberInfo& added = description->members.emplace_back();
  added.dispid = dispid;
  return added;
}

// Merges one function into its member. A property with a getter and a setter comes through here
// twice, in either order, and the result must be the same both times.
HRESULT addFunction(ITypeInfo* info, const FUNCDESC& function, TypeDescription* description) {
  MemberInfo& member = memberFor(description, function.memid);
  const bool isPut = function.invkind == INVOKE_PROPERTYPUT || function.invkind == INVOKE_PROPERTYPUTREF;
  member.method |= function.invkind == INVOKE_FUNC;
  member.get |= function.invkind == INVOKE_PROPERTYGET;
  member.put |= function.invkind == INVOKE_PROPERTYPUT;
  member.putRef |= function.invkind == INVOKE_PROPERTYPUTREF;

  // One slot more than the parameters, because names[0] is the member itself and parameter i has
  // its name in names[i + 1].
  BSTR names[kMaxDispatchParams + 1] = {};
  UINT count = 0;
  HRESULT hr = info->GetNames(function.memid, names, kMaxDispatchParams + 1, &count);
  if (FAILED(hr)) return hr;
  if (count > 0 && member.name.empty()) member.name = bstrToUtf8(names[0]);
  // A put's parameters are its value: the get (or method) describes the
  // member's own parameters.
  if (!isPut || member.params.empty()) {
    // For a property Item(index) whose put comes first, (index, value) is stored as (index); the
    // get that follows replaces it with its own list. A put that comes after a get with parameters
    // doesn't get here.
    std::vector<ParamInfo> params;
    for (SHORT i = 0; i < function.cParams; ++i) {
      const ELEMDESC& element = function.lprgelemdescParam[i];
      ParamInfo param;
      bool pointer = false;
      param.vt = valueType(element.tdesc, &pointer);
      param.out = (element.paramdesc.wParamFlags & PARAMFLAG_FOUT) != 0;
      param.optional = (element.paramdesc.wParamFlags & PARAMFLAG_FOPT) != 0;
      // GetNames may return fewer names than there are parameters. The rest keep an empty name,
      // which signatureOf prints as a number.
      if (static_cast<UINT>(i) + 1 < count) param.name = bstrToUtf8(names[i + 1]);
      params.push_back(std::move(param));
    }
    // The put's last parameter is the assigned value, not an argument.
    if (isPut && !params.empty()) params.pop_back();
    if (!isPut || member.params.empty()) member.params = std::move(params);
  }
  // The strings from GetNames belong to the caller, and the loop above was their last use.
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
  // A put has no result of its own, so it must not overwrite the type found by the get. VT_VOID
  // and VT_HRESULT both become VT_EMPTY, which signatureOf takes as "returns nothing".
  if (!isPut) {
    bool pointer = false;
    member.result = valueType(function.elemdescFunc.tdesc, &pointer);
    if (member.result == VT_VOID || member.result == VT_HRESULT) member.result = VT_EMPTY;
  }
  // The first function with a help text supplies it for the whole member. A failed lookup leaves
  // the help empty and isn't an error.
  if (member.help.empty()) {
    BSTR help = nullptr;
    if (SUCCEEDED(info->GetDocumentation(function.memid, nullptr, &help, nullptr, nullptr))) {
      member.help = bstrToUtf8(help);
      SysFreeString(help);
    }
  }
  return S_OK;
}

}  // namespace

size_t MemberInfo::outCount() const {
  return static_cast<size_t>(std::count_if(params.begin(), params.end(), [](const ParamInfo& p) { return p.out; }));
}

// The result points into members, so it must not be used after the description is changed or
// destroyed. Null means no such name.
const MemberInfo* TypeDescription::find(std::string_view name) const {
  for (const MemberInfo& member : members) {
    if (sameName(member.name, name)) return &member;
  }
  return nullptr;
}

const MemberInfo* TypeDescription::find(DISPID dispid) const {
  for (const MemberInfo& member : members) {
    if (member.dispid == dispid) return &member;
  }
  return nullptr;
}

// Resets the description, then fills in the type's own data and each function in turn. A failure
// midway returns with the members gathered so far still in place, so use the description only
// after success.
HRESULT describeType(ITypeInfo* info, TypeDescription* description) {
  if (!info || !description) return E_POINTER;
  *description = TypeDescription{};
  TypeAttrHolder attributes{info};
  HRESULT hr = info->GetTypeAttr(&attributes.attributes);
  if (FAILED(hr)) return hr;
  description->iid = attributes.attributes->guid;
  BSTR name = nullptr;
  BSTR help = nullptr;
  // MEMBERID_NIL asks about the type itself rather than a member. Name and help are optional, so a
  // failure here is passed over.
  if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr))) {
    description->name = bstrToUtf8(name);
    description->help = bstrToUtf8(help);
    SysFreeString(name);
    SysFreeString(help);
  }
  for (UINT index = 0; index < attributes.attributes->cFuncs; ++index) {
    // Declared inside the loop so that each FUNCDESC goes back before the next is fetched, and
    // also on the early returns.
    FuncDescHolder function{info};
    hr = info->GetFuncDesc(index, &function.function);
    if (FAILED(hr)) return hr;
    hr = addFunction(info, *function.function, description);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT describeObject(IDispatch* object, TypeDescription* description) {
  if (!object || !description) return E_POINTER;
  ComPtr<ITypeInfo> info;
  HRESULT hr = object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put());
  if (FAILED(hr)) return hr;
  // A successful call may still hand back no type info; that counts as not implemented.
  if (!info) return E_NOTIMPL;
  return describeType(info.get(), description);
}

// Goes from the object to its coclass, looks there for the default event interface and describes
// the first match.
HRESULT describeDefaultSource(IUnknown* object, TypeDescription* description) {
  if (!object || !description) return E_POINTER;
  ComPtr<IProvideClassInfo> provider;
  HRESULT hr = object->QueryInterface(IProvideClassInfo::iid, provider.putVoid());
  if (FAILED(hr)) return hr;
  ComPtr<ITypeInfo> coclass;
  hr = provider->GetClassInfo(coclass.put());
  if (FAILED(hr)) return hr;
  // Declared after coclass and so destroyed before it, which keeps the type info alive for the
  // holder's release.
  TypeAttrHolder attributes{coclass.get()};
  hr = coclass->GetTypeAttr(&attributes.attributes);
  if (FAILED(hr)) return hr;
  constexpr INT kDefaultSource = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
  for (UINT index = 0; index < attributes.attributes->cImplTypes; ++index) {
    INT flags = 0;
    // Both flags must be set. The default incoming interface has only IMPLTYPEFLAG_FDEFAULT (1),
    // and 1 & 3 isn't 3, so it is skipped. An entry whose flags can't be read is skipped too
    // instead of ending the search.
    if (FAILED(coclass->GetImplTypeFlags(index, &flags)) || (flags & kDefaultSource) != kDefaultSource) continue;
    // The reference has meaning only to the type info that issued it, so it is resolved through
    // the same coclass.
    HREFTYPE reference = 0;
    hr = coclass->GetRefTypeOfImplType(index, &reference);
    if (FAILED(hr)) return hr;
    ComPtr<ITypeInfo> source;
    hr = coclass->GetRefTypeInfo(reference, source.put());
    if (FAILED(hr)) return hr;
    return describeType(source.get(), description);
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

std::string_view typeName(VARTYPE vt) {
  // The mask drops modifiers such as VT_BYREF, so a by-reference VT_I4 is also "I4". The views
  // refer to literals and stay valid.
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I2: return "I2";
    case VT_I4: return "I4";
    case VT_R4: return "R4";
    case VT_R8: return "R8";
    case VT_CY: return "CY";
    case VT_DATE: return "DATE";
    case VT_BSTR: return "BSTR";
    case VT_DISPATCH: return "DISPATCH";
    case VT_ERROR: return "ERROR";
    case VT_BOOL: return "BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_UNKNOWN: return "UNKNOWN";
    case VT_I1: return "I1";
    case VT_UI1: return "UI1";
    case VT_UI2: return "UI2";
    case VT_UI4: return "UI4";
    case VT_I8: return "I8";
    case VT_UI8: return "UI8";
    case VT_INT: return "INT";
    case VT_UINT: return "UINT";
    case VT_VOID: return "VOID";
    case VT_HRESULT: return "HRESULT";
    default: return "?";
  }
}

// A method Add gives "Add(a, [optional] b) -> I4", a property without a setter "Count -> I4
// [read-only property]". Methods get parentheses even without parameters, properties only when
// they have some.
std::string signatureOf(const MemberInfo& member) {
  std::string text = member.name;
  if (member.method || !member.params.empty()) {
    text += "(";
    for (size_t i = 0; i < member.params.size(); ++i) {
      const ParamInfo& param = member.params[i];
      if (i) text += ", ";
      if (param.out) text += "[out] ";
      if (param.optional) text += "[optional] ";
      // Numbered from one, so a nameless first parameter is "arg1".
      text += param.name.empty() ? "arg" + std::to_string(i + 1) : param.name;
    }
    text += ")";
  }
  if (member.result != VT_EMPTY) {
    text += " -> ";
    text += typeName(member.result);
  }
  if (!member.method) text += member.put || member.putRef ? " [property]" : " [read-only property]";
  return text;
}

}  // namespace kvx::com
