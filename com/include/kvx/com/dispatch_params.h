// DISPPARAMS built from arguments in the order a caller thinks of them.
//
// IDispatch::Invoke wants the named arguments first and the positional ones
// last-first (the member's last parameter is rgvarg[0]). DispatchParams
// takes positional arguments in parameter order and named ones by
// identifier, owns the values, and lays them out that way; it also maps an
// rgvarg index (what Invoke reports in *argumentError) back to where the
// argument came from, so that an error can name it.
//
// An [out] parameter is passed as byRef(type, &storage): the variant points
// at the caller's storage and owns nothing, so whatever the member writes
// there (a BSTR, an interface) is the caller's to free.
#pragma once

#include <optional>
#include <vector>

#include "kvx/com/dispatch.h"
#include "kvx/com/variant.h"
#include "kvx/platform/export.h"

namespace kvx::com {

// A VT_BYREF variant of `vt` pointing at `target`.
inline Variant byRef(VARTYPE vt, void* target) {
  Variant value;
  value.vt = static_cast<VARTYPE>(VT_BYREF | vt);
  value.byref = target;
  return value;
}

// Storage for one [out] argument whose type is known only at run time (a
// script host reads it from the type information). reference() is the
// VT_BYREF argument to pass; afterwards value() holds what the member
// wrote, owned here (a BSTR or interface it wrote is freed with this
// object). VT_VARIANT storage receives a value of any type. The storage
// must stay where it is while the reference is in use: hold
// OutArguments in a container that does not move them (std::deque, or a
// reserved vector).
class KVX_EXPORT OutArgument {
public:
  explicit OutArgument(VARTYPE vt);
  OutArgument(const OutArgument&) = delete;
  OutArgument& operator=(const OutArgument&) = delete;

  Variant reference();
  const Variant& value() const { return storage_; }
  Variant take() { return std::move(storage_); }

private:
  VARTYPE vt_;
  Variant storage_;
};

struct NamedArgument {
  DISPID dispid;  // the parameter's identifier, or DISPID_PROPERTYPUT
  Variant value;
};

class KVX_EXPORT DispatchParams {
public:
  explicit DispatchParams(std::vector<Variant> positional = {}, std::vector<NamedArgument> named = {});
  // Moving keeps the values where they are, so a moved-to object's
  // DISPPARAMS stays valid (the moved-from one is left without arguments);
  // copying would not, so it is not offered.
  DispatchParams(DispatchParams&& other) noexcept;
  DispatchParams& operator=(DispatchParams&& other) noexcept;
  DispatchParams(const DispatchParams&) = delete;
  DispatchParams& operator=(const DispatchParams&) = delete;

  // Valid while this object lives; Invoke may write through BYREF entries
  // but not change the layout.
  DISPPARAMS* get() { return &params_; }
  UINT size() const { return params_.cArgs; }
  UINT namedCount() const { return params_.cNamedArgs; }

  // The parameter-order position (0 = first) of the positional argument at
  // rgvarg[index]; nothing for a named argument or an index out of range.
  std::optional<UINT> positionOf(UINT index) const;
  // The identifier of the named argument at rgvarg[index], if it is one.
  std::optional<DISPID> namedDispidOf(UINT index) const;

private:
  void point();

  std::vector<Variant> values_;
  std::vector<DISPID> names_;
  DISPPARAMS params_{};
};

}  // namespace kvx::com
