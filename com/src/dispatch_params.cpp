// DISPPARAMS layout: named arguments first, then the positional ones in
// reverse, as Invoke expects.
#include "kvx/com/dispatch_params.h"

#include <utility>

namespace kvx::com {

DispatchParams::DispatchParams(std::vector<Variant> positional, std::vector<NamedArgument> named) {
  values_.reserve(positional.size() + named.size());
  names_.reserve(named.size());
  for (auto& argument : named) {
    values_.push_back(std::move(argument.value));
    names_.push_back(argument.dispid);
  }
  for (auto it = positional.rbegin(); it != positional.rend(); ++it) values_.push_back(std::move(*it));
  point();
}

DispatchParams::DispatchParams(DispatchParams&& other) noexcept
    : values_(std::move(other.values_)), names_(std::move(other.names_)) {
  point();
  other.point();
}

DispatchParams& DispatchParams::operator=(DispatchParams&& other) noexcept {
  values_ = std::move(other.values_);
  names_ = std::move(other.names_);
  point();
  other.point();
  return *this;
}

void DispatchParams::point() {
  params_ = DISPPARAMS{values_.empty() ? nullptr : values_.data(), names_.empty() ? nullptr : names_.data(),
                       static_cast<UINT>(values_.size()), static_cast<UINT>(names_.size())};
}

std::optional<UINT> DispatchParams::positionOf(UINT index) const {
  if (index < namedCount() || index >= size()) return std::nullopt;
  return size() - 1 - index;
}

std::optional<DISPID> DispatchParams::namedDispidOf(UINT index) const {
  if (index >= namedCount()) return std::nullopt;
  return names_[index];
}

}  // namespace kvx::com

namespace kvx::com {

OutArgument::OutArgument(VARTYPE vt) : vt_(static_cast<VARTYPE>(vt & VT_TYPEMASK)) {
  // A typed slot starts as that type's zero (a null BSTR or interface), so
  // that what the member leaves there is freed with the right type.
  if (vt_ != VT_VARIANT) {
    storage_.vt = vt_;
    storage_.llVal = 0;
  }
}

Variant OutArgument::reference() {
  if (vt_ == VT_VARIANT) return byRef(VT_VARIANT, static_cast<VARIANT*>(&storage_));
  // Every value member of the union starts at the same place.
  return byRef(vt_, &storage_.llVal);
}

}  // namespace kvx::com
