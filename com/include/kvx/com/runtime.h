// The COM runtime: apartments, class lookup and object creation for
// in-process servers.
//
// A thread enters COM with CoInitializeEx and leaves with a matching
// CoUninitialize. The first call fixes the thread's apartment model; a later
// call with the other model fails with RPC_E_CHANGED_MODE, one with the same
// model returns S_FALSE (and must be balanced too). There is no marshalling:
// an object is called on the threads its creator allows.
//
// Classes are found in the device instance's registry under
// HKEY_CLASSES_ROOT: "<ProgID>\CLSID" names the class, and
// "CLSID\{...}\InprocServer32" the library that serves it. The library is
// loaded once per process and its DllGetClassObject asked for the class
// factory; CoFreeUnusedLibraries unloads libraries whose DllCanUnloadNow
// says S_OK.
#pragma once

#include <string_view>

#include "kvx/com/unknown.h"
#include "kvx/platform/export.h"

namespace kvx::com {

enum COINIT : DWORD {
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_MULTITHREADED = 0x0,
};

enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC = 0x3,
  CLSCTX_ALL = 0x17,
  CLSCTX_SERVER = 0x15,
};

KVX_EXPORT HRESULT CoInitializeEx(void* reserved, DWORD model);
KVX_EXPORT HRESULT CoInitialize(void* reserved);
KVX_EXPORT void CoUninitialize();

// The class named by a ProgID ("Velmora.PicFormat" or "Velmora.PicFormat.1"),
// or a braced CLSID given as text. CO_E_CLASSSTRING when neither.
KVX_EXPORT HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// The ProgID under the class key, as a string the caller frees with
// CoTaskMemFree. REGDB_E_CLASSNOTREG when the class has none.
KVX_EXPORT HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
// Braced text to a GUID (CO_E_CLASSSTRING when malformed) and back.
KVX_EXPORT HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
KVX_EXPORT HRESULT IIDFromString(LPCOLESTR text, IID* iid);
// Writes the braced form and a terminator; returns the characters written
// including the terminator, or 0 when `capacity` is below 39.
KVX_EXPORT int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity);

// The class factory (or another interface of the class object) of an
// in-process class. CO_E_NOTINITIALIZED outside an apartment;
// REGDB_E_CLASSNOTREG for a class with no InprocServer32; CO_E_DLLNOTFOUND
// when the library cannot be loaded; CO_E_ERRORINDLL when it does not
// export DllGetClassObject.
KVX_EXPORT HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid,
                                    void** object);
// CoGetClassObject, then IClassFactory::CreateInstance.
KVX_EXPORT HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                    void** object);
// Unloads the libraries loaded for classes that say they can go.
KVX_EXPORT void CoFreeUnusedLibraries();

// Memory passed across interfaces (ProgID strings, type descriptions).
KVX_EXPORT void* CoTaskMemAlloc(size_t size);
KVX_EXPORT void CoTaskMemFree(void* memory);
// A terminated copy of `text` in task memory, for the caller to free with
// CoTaskMemFree; null when out of memory.
KVX_EXPORT LPOLESTR CoTaskMemStringCopy(std::u16string_view text);

// The exports of an in-process server, with their C names.
using DllGetClassObjectFunction = HRESULT(REFCLSID clsid, REFIID riid, void** object);
using DllCanUnloadNowFunction = HRESULT();
using DllRegisterServerFunction = HRESULT();
using DllUnregisterServerFunction = HRESULT();

}  // namespace kvx::com
