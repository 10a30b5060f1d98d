// One Invoke with its raw outputs (result, EXCEPINFO, argument index), for
// the tests of Invoke itself; hosts use DispatchClient instead.
#pragma once

#include <utility>
#include <vector>

#include "kvx/com/dispatch.h"
#include "kvx/com/dispatch_params.h"
#include "kvx/com/variant.h"

namespace kvx::com::test {

class DispatchCall {
public:
  DispatchCall(std::vector<Variant> positional, std::vector<NamedArgument> named = {})
      : params_(std::move(positional), std::move(named)) {}
  DispatchCall(const DispatchCall&) = delete;
  DispatchCall& operator=(const DispatchCall&) = delete;
  ~DispatchCall() {
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
  }

  DISPPARAMS* params() { return params_.get(); }

  HRESULT invoke(IDispatch* object, DISPID member, WORD flags) {
    argumentError = 0xFFFFFFFF;
    return object->Invoke(member, GUID_NULL, LOCALE_USER_DEFAULT, flags, params_.get(), &result, &exception,
                          &argumentError);
  }

  Variant result;
  EXCEPINFO exception{};
  UINT argumentError = 0xFFFFFFFF;

private:
  DispatchParams params_;
};

}  // namespace kvx::com::test
