// A library that is no complete server: it has no DllGetClassObject and no
// DllUnregisterServer, and its DllRegisterServer refuses, so the tests can
// see how the runtime and kvx-regsvr report each case.
#include "kvx/com/hresult.h"
#include "kvx/platform/export.h"

KVX_EXTERN_C kvx::com::HRESULT DllRegisterServer() { return kvx::com::E_ACCESSDENIED; }
