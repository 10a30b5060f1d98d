// Looking members and parameters up by name and by identifier.
#include <string_view>

#include "kvx/com/dispatch_table.h"
#include "kvx/platform/case_mapping.h"

namespace kvx::com {
namespace {

// A null known name matches nothing, not even an empty request, so an unnamed parameter cannot be
// found by name. Case is folded one UTF-16 unit at a time, which is why differing lengths can be
// refused at once.
bool sameName(const char16_t* known, std::u16string_view asked) {
  if (!known) return false;
  std::u16string_view name(known);
  if (name.size() != asked.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (platform::toLowerCase(name[i]) != platform::toLowerCase(asked[i])) return false;
  }
  return true;
}

// Building a string_view from a null pointer is undefined, so null becomes an empty view.
std::u16string_view viewOf(LPOLESTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

}  // namespace

const MemberDescription* findMember(const InterfaceDescription& description, std::u16string_view name) {
  for (const MemberDescription& member : description.members) {
    if (sameName(member.name, name)) return &member;
  }
  return nullptr;
}

// The numeric value of a member's kind doubles as its Invoke flag. A property's get and put can
// thus share a DISPID and be told apart by `flags`. When several flags are set, the first match in
// table order wins.
const MemberDescription* findMember(const InterfaceDescription& description, DISPID dispid, WORD flags) {
  for (const MemberDescription& member : description.members) {
    if (member.dispid == dispid && (flags & static_cast<WORD>(member.kind))) return &member;
  }
  return nullptr;
}

bool hasDispid(const InterfaceDescription& description, DISPID dispid) {
  for (const MemberDescription& member : description.members) {
    if (member.dispid == dispid) return true;
  }
  return false;
}

// names[0] is the member and the rest are its parameters. A parameter's identifier is its index in
// the description, the same number matchArguments takes for a named argument: {"Item", "index"}
// gives Item's DISPID and 0 if index is its first parameter.
HRESULT dispatchGetIDsOfNames(const InterfaceDescription& description, REFIID riid, LPOLESTR* names,
                              UINT count, DISPID* ids) {
  if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (count == 0) return S_OK;
  if (!names || !ids) return E_POINTER;
  // Filled in first so that unresolved entries hold a defined value. The parameter loop also uses
  // it as its "not found yet" mark.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;

  const MemberDescription* member = findMember(description, viewOf(names[0]));
  if (!member) return DISP_E_UNKNOWNNAME;
  ids[0] = member->dispid;

  // A property's get and put share the name; a parameter name may belong
  // to either (the put's value is usually the only one named).
  HRESULT hr = S_OK;
  for (UINT i = 1; i < count; ++i) {
    std::u16string_view asked = viewOf(names[i]);
    for (const MemberDescription& candidate : description.members) {
      if (candidate.dispid != member->dispid || !sameName(candidate.name, viewOf(names[0]))) continue;
      auto params = candidate.parameters();
      for (size_t p = 0; p < params.size(); ++p) {
        if (sameName(params[p].name, asked)) {
          ids[i] = static_cast<DISPID>(p);
          break;
        }
      }
      if (ids[i] != DISPID_UNKNOWN) break;
    }
    // The loop goes on after a miss, so later names are still resolved although the call as a
    // whole fails.
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

}  // namespace kvx::com
