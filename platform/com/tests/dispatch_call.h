// Building DISPPARAMS the way a scripting host does, for the tests.
#pragma once

#include <utility>
#include <vector>

#include "kvx/com/dispatch.h"
#include "kvx/com/variant.h"

namespace kvx::com::test {

struct NamedArgument {
  DISPID dispid;
  Variant value;
};

// Positional arguments in parameter order and named ones; DISPPARAMS puts
// the named ones first and the positional ones last-first.
class DispatchCall {
public:
  DispatchCall(std::vector<Variant> positional, std::vector<NamedArgument> named = {}) {
    for (auto& argument : named) {
      values_.push_back(std::move(argument.value));
      names_.push_back(argument.dispid);
    }
    for (auto it = positional.rbegin(); it != positional.rend(); ++it) values_.push_back(std::move(*it));
    params_ = DISPPARAMS{values_.empty() ? nullptr : values_.data(), names_.empty() ? nullptr : names_.data(),
                         static_cast<UINT>(values_.size()), static_cast<UINT>(names_.size())};
  }
  DISPPARAMS* params() { return &params_; }

  HRESULT invoke(IDispatch* object, DISPID member, WORD flags) {
    argumentError = 0xFFFFFFFF;
    return object->Invoke(member, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params_, &result, &exception,
                          &argumentError);
  }
  ~DispatchCall() {
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
  }

  Variant result;
  EXCEPINFO exception{};
  UINT argumentError = 0xFFFFFFFF;

private:
  std::vector<Variant> values_;
  std::vector<DISPID> names_;
  DISPPARAMS params_{};
};

inline Variant byRef(VARTYPE vt, void* target) {
  Variant value;
  value.vt = static_cast<VARTYPE>(VT_BYREF | vt);
  value.byref = target;
  return value;
}

}  // namespace kvx::com::test
