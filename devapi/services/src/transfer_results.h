// How file-transfer outcomes become status codes: the status value table of
// GetStatus, and the two mappings of a transfer's COM result (the
// synchronous form reads E_FAIL's detail from GetStatus, the worker form
// leaves that to its caller).
#pragma once

#include <cstdint>

#include "kvx/com/hresult.h"

namespace kvx::devapi {

[[nodiscard]] uint32_t statusValueCode(uint32_t statusValue);

// E_ACCESSDENIED, E_INVALIDARG and success; anything else unchanged. E_FAIL
// is the caller's to map.
[[nodiscard]] uint32_t transferResultCode(kvx::com::HRESULT hr);

// The worker's mapping: E_FAIL is a general failure.
[[nodiscard]] uint32_t workerResultCode(kvx::com::HRESULT hr);

}  // namespace kvx::devapi
