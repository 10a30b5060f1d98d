// The exports of libkvxreader.so: the class factory of the engine and its
// self-registration as "Velmora.BarCodeReader" (threading model "Both": the
// engine locks for itself and is called from a control's reader thread and
// its host thread at once).
#include "kvx/com/class_factory.h"
#include "kvx/com/registration.h"
#include "kvx/platform/dynamic_library.h"
#include "kvx/platform/export.h"
#include "kvx/registry_names.h"
#include "reader_engine_object.h"

namespace kvx::reader {
namespace {

using namespace kvx::com;

constexpr ServedClass kServed[] = {servedClass<ReaderEngineObject>(kReaderEngineClsid)};

const ClassRegistration kRegistration[] = {{
    .clsid = kReaderEngineClsid,
    .progId = kvx::registry_names::kBarCodeReader.versioned,
    .versionIndependentProgId = kvx::registry_names::kBarCodeReader.independent,
    .description = u"Velmora bar-code reader engine",
    .threadingModel = u"Both",
}};

}  // namespace
}  // namespace kvx::reader

using namespace kvx::com;

KVX_EXTERN_C HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return getClassObject(kvx::reader::kServed, clsid, riid, object);
}

KVX_EXTERN_C HRESULT DllCanUnloadNow() { return canUnloadNow(); }

KVX_EXTERN_C HRESULT DllRegisterServer() {
  return registerServer(kvx::reader::kRegistration,
                        kvx::platform::modulePathContaining(reinterpret_cast<const void*>(&DllRegisterServer)));
}

KVX_EXTERN_C HRESULT DllUnregisterServer() { return unregisterServer(kvx::reader::kRegistration); }
