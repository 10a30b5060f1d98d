// The exports of libkvxreadercommand.so: the class factory of the
// reader-command server and its self-registration as
// "Velmora.ReaderCommand" (threading model "Both": it keeps no state
// between calls that two threads could share).
#include "kvx/com/class_factory.h"
#include "kvx/com/registration.h"
#include "kvx/platform/dynamic_library.h"
#include "kvx/platform/export.h"
#include "kvx/registry_names.h"
#include "reader_command_object.h"

namespace kvx::readercommand {
namespace {

using namespace kvx::com;

constexpr ServedClass kServed[] = {servedClass<ReaderCommandObject>(kvx::services::kReaderCommandClsid)};

const ClassRegistration kRegistration[] = {{
    .clsid = kvx::services::kReaderCommandClsid,
    .progId = kvx::registry_names::kReaderCommand.versioned,
    .versionIndependentProgId = kvx::registry_names::kReaderCommand.independent,
    .description = u"Velmora reader-command server",
    .threadingModel = u"Both",
}};

}  // namespace
}  // namespace kvx::readercommand

using namespace kvx::com;

KVX_EXTERN_C HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return getClassObject(kvx::readercommand::kServed, clsid, riid, object);
}

KVX_EXTERN_C HRESULT DllCanUnloadNow() { return canUnloadNow(); }

KVX_EXTERN_C HRESULT DllRegisterServer() {
  return registerServer(kvx::readercommand::kRegistration,
                        kvx::platform::modulePathContaining(reinterpret_cast<const void*>(&DllRegisterServer)));
}

KVX_EXTERN_C HRESULT DllUnregisterServer() { return unregisterServer(kvx::readercommand::kRegistration); }
