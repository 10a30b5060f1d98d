#include "dispatch_exception.h"

#include "kvx/com/com_ptr.h"
#include "kvx/com/error_info.h"

namespace kvx::com {

void forgetThreadErrorInfo() { SetErrorInfo(0, nullptr); }

void fillException(EXCEPINFO* exception, HRESULT failure) {
  // Taking the error object clears the thread's slot, which is right only
  // when the caller receives what it held.
  if (!exception) return;
  *exception = EXCEPINFO{};
  exception->scode = failure;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return;
  info->GetSource(&exception->bstrSource);
  info->GetDescription(&exception->bstrDescription);
  info->GetHelpFile(&exception->bstrHelpFile);
  info->GetHelpContext(&exception->dwHelpContext);
}

}  // namespace kvx::com
