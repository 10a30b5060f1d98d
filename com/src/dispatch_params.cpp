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
