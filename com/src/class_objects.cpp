// Class objects of in-process servers: find the library in the registry,
// load it once per process, ask its DllGetClassObject.
//
// Loaded servers are kept in a process-wide table keyed by the registered
// path. An entry is shared while a lookup uses it, so CoFreeUnusedLibraries
// on another thread never unloads a library under a running DllGetClassObject.
// The table itself is never destroyed: unloading servers while the process
// exits would run their teardown after objects they own may already be gone.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "apartment.h"
#include "kvx/com/runtime.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/dynamic_library.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "registry_text.h"

namespace kvx::com {

namespace kp = kvx::platform;

namespace {

struct LoadedServer {
  kp::DynamicLibrary library;
  DllGetClassObjectFunction* getClassObject = nullptr;
  DllCanUnloadNowFunction* canUnloadNow = nullptr;
};

struct ServerTable {
  std::recursive_mutex mutex;
  std::map<std::string, std::shared_ptr<LoadedServer>> servers;
};

ServerTable& serverTable() {
  static auto* table = new ServerTable;
  return *table;
}

HRESULT loadServer(const std::string& path, std::shared_ptr<LoadedServer>* result) {
  ServerTable& table = serverTable();
  std::lock_guard lock(table.mutex);
  if (auto found = table.servers.find(path); found != table.servers.end()) {
    *result = found->second;
    return S_OK;
  }
  auto server = std::make_shared<LoadedServer>();
  std::string error;
  server->library = kp::DynamicLibrary::load(path, &error);
  if (!server->library) {
    kp::debugOutputf("kvxcom: cannot load %s: %s\n", path.c_str(), error.c_str());
    return CO_E_DLLNOTFOUND;
  }
  server->getClassObject = server->library.function<DllGetClassObjectFunction>("DllGetClassObject");
  if (!server->getClassObject) return CO_E_ERRORINDLL;  // the library is closed again with `server`
  server->canUnloadNow = server->library.function<DllCanUnloadNowFunction>("DllCanUnloadNow");
  table.servers.emplace(path, server);
  *result = std::move(server);
  return S_OK;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (serverInfo) return E_INVALIDARG;  // no remote servers
  if (!detail::inApartment()) return CO_E_NOTINITIALIZED;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;

  uint32_t error = 0;
  auto path = detail::readRegistryString(kp::HKEY_CLASSES_ROOT, u"CLSID\\" + clsid.toString() + u"\\InprocServer32",
                                         nullptr, &error);
  if (!path || path->empty()) {
    // A registry that cannot be read is not the same as a class that is not there.
    if (error != 0 && error != 2) return REGDB_E_READREGDB;
    return REGDB_E_CLASSNOTREG;
  }
  const std::string file = kp::utf16ToUtf8(*path);
  // A bare name would let the loader search its own path list for whatever
  // library has that name; a server is registered by where it is.
  if (!std::filesystem::path(file).is_absolute()) {
    kp::debugOutputf("kvxcom: InprocServer32 of %s is not an absolute path\n", clsid.toUtf8String().c_str());
    return CO_E_DLLNOTFOUND;
  }
  std::shared_ptr<LoadedServer> server;
  if (HRESULT hr = loadServer(file, &server); FAILED(hr)) return hr;
  return server->getClassObject(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, object);
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  ServerTable& table = serverTable();
  std::lock_guard lock(table.mutex);
  for (auto it = table.servers.begin(); it != table.servers.end();) {
    // A library without DllCanUnloadNow cannot say it is unused: it stays.
    if (it->second->canUnloadNow && it->second->canUnloadNow() == S_OK) it = table.servers.erase(it);
    else ++it;
  }
}

}  // namespace kvx::com
