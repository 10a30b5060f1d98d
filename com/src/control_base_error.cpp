#include <string>

#include "kvx/com/com_ptr.h"
#include "kvx/com/control_base.h"
#include "kvx/com/runtime.h"

namespace kvx::com {
namespace {

// The source a host shows for the error: the class's ProgID, or its CLSID
// when it is not registered.
std::u16string sourceOf(REFCLSID clsid) {
  LPOLESTR progId = nullptr;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId) {
    std::u16string source(progId);
    CoTaskMemFree(progId);
    return source;
  }
  return clsid.toString();
}

}  // namespace

HRESULT publishError(REFCLSID clsid, REFIID iid, std::u16string_view description, HRESULT failure) {
  ComPtr<ICreateErrorInfo> created;
  if (FAILED(CreateErrorInfo(created.put()))) return failure;
  std::u16string source = sourceOf(clsid);
  std::u16string text(description);
  created->SetGUID(iid);
  created->SetSource(source.data());
  created->SetDescription(text.data());
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(created.as(&info))) SetErrorInfo(0, info.get());
  return failure;
}

}  // namespace kvx::com
