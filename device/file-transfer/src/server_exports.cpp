// The exports of libkvxfiletransfer.so: the class factory of the
// file-transfer server and its self-registration (threading model "Both":
// the device API creates it on one thread and transfers on a worker).
#include "file_transfer_object.h"
#include "kvx/com/class_factory.h"
#include "kvx/com/registration.h"
#include "kvx/platform/dynamic_library.h"
#include "kvx/platform/export.h"

namespace kvx::filetransfer {
namespace {

using namespace kvx::com;

constexpr ServedClass kServed[] = {servedClass<FileTransferObject>(kvx::services::kFileTransferClsid)};

const ClassRegistration kRegistration[] = {{
    .clsid = kvx::services::kFileTransferClsid,
    .progId = u"Velmora.FileTransfer.1",
    .versionIndependentProgId = u"Velmora.FileTransfer",
    .description = u"Velmora file-transfer server",
    .threadingModel = u"Both",
}};

}  // namespace
}  // namespace kvx::filetransfer

using namespace kvx::com;

KVX_EXTERN_C HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return getClassObject(kvx::filetransfer::kServed, clsid, riid, object);
}

KVX_EXTERN_C HRESULT DllCanUnloadNow() { return canUnloadNow(); }

KVX_EXTERN_C HRESULT DllRegisterServer() {
  return registerServer(kvx::filetransfer::kRegistration,
                        kvx::platform::modulePathContaining(reinterpret_cast<const void*>(&DllRegisterServer)));
}

KVX_EXTERN_C HRESULT DllUnregisterServer() { return unregisterServer(kvx::filetransfer::kRegistration); }
