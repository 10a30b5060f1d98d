// COM for the calling thread for the length of one export: multithreaded,
// balanced on every path once it succeeded.
#pragma once

#include "kvx/com/runtime.h"

namespace kvx::devapi {

class ComScope {
public:
  ComScope() : hr_(kvx::com::CoInitializeEx(nullptr, kvx::com::COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (kvx::com::SUCCEEDED(hr_)) kvx::com::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

  // The initialisation's result; a failure is what the export returns.
  [[nodiscard]] kvx::com::HRESULT result() const { return hr_; }

private:
  kvx::com::HRESULT hr_;
};

}  // namespace kvx::devapi
