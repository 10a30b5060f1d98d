/*
 * Turns the outcome of a file transfer into the status codes callers receive, either from the COM
 * result or, when that is only E_FAIL, from the status value the server recorded.
 */
#include "transfer_results.h"

#include "kvx/devapi_service_codes.h"

namespace kvx::devapi {

uint32_t statusValueCode(uint32_t statusValue) {
  switch (statusValue) {
    case 0: return codes::kTransferStatus0;
    case 1: return codes::kTransferInformational;
    case 2: return codes::kFileTransferred;
    case 3: return codes::kTransferStatus3;
    case 4: return codes::kTransferStatus4;
    case 5: return codes::kTransferStatus5;
    // Values 6 and 7 have no code of their own and end here too.
    default: return codes::kGeneralFailure;
  }
}

uint32_t transferResultCode(kvx::com::HRESULT hr) {
  if (hr == kvx::com::S_OK) return codes::kFileTransferred;
  if (hr == kvx::com::E_ACCESSDENIED) return codes::kTransferAccessDenied;
  if (hr == kvx::com::E_INVALIDARG) return codes::kTransferInvalidArgument;
  return static_cast<uint32_t>(hr);
}

// Only E_FAIL differs from transferResultCode, which would return it unchanged.
uint32_t workerResultCode(kvx::com::HRESULT hr) {
  if (hr == kvx::com::E_FAIL) return codes::kGeneralFailure;
  return transferResultCode(hr);
}

}  // namespace kvx::devapi
