// Apartments are per thread: the first CoInitializeEx fixes the model, every
// successful call (S_OK or S_FALSE) is counted and needs a CoUninitialize.
#include "apartment.h"

#include <cstdlib>
#include <cstring>

#include "kvx/com/runtime.h"

namespace kvx::com {

namespace {

struct Apartment {
  unsigned count = 0;
  DWORD model = 0;
};
thread_local Apartment apartment;

constexpr DWORD kModelMask = COINIT_APARTMENTTHREADED;

}  // namespace

HRESULT CoInitializeEx(void* reserved, DWORD model) {
  if (reserved) return E_INVALIDARG;
  // Only the apartment bit chooses the model; the other COINIT flags
  // (DISABLE_OLE1DDE, SPEED_OVER_MEMORY) do not apply here.
  const DWORD wanted = model & kModelMask;
  if (apartment.count > 0) {
    if (apartment.model != wanted) return RPC_E_CHANGED_MODE;
    ++apartment.count;
    return S_FALSE;
  }
  apartment.model = wanted;
  apartment.count = 1;
  return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  if (apartment.count > 0) --apartment.count;
}

void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* memory) { std::free(memory); }

LPOLESTR CoTaskMemStringCopy(std::u16string_view text) {
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(OLECHAR));
  copy[text.size()] = u'\0';
  return copy;
}

namespace detail {
bool inApartment() { return apartment.count > 0; }
}  // namespace detail

}  // namespace kvx::com
