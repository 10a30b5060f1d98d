// Self-registration of in-process servers from a table.
//
// A server describes each class it serves in one ClassRegistration and its
// DllRegisterServer calls registerServer(classes, its own path) (the path
// from kvx::platform::modulePathContaining). Under HKEY_CLASSES_ROOT this
// writes, for each class:
//
//   <ProgID>                        = description
//   <ProgID>\CLSID                  = {clsid}
//   <VersionIndependentProgID>      = description
//   <VersionIndependentProgID>\CLSID  = {clsid}
//   <VersionIndependentProgID>\CurVer = <ProgID>
//   CLSID\{clsid}                   = description
//     ProgID, VersionIndependentProgID = the two names
//     InprocServer32 = module path, with ThreadingModel when given
//     Programmable, Control, Insertable: empty keys, when flagged
//     ToolboxBitmap32 = "<module path>, <id>", when an id is given
//     MiscStatus = "<default>", with one subkey per aspect = "<status>"
//     TypeLib = {typelib}, Version = version
//     and any extra keys of the table.
//
// unregisterServer removes the two ProgID keys and the class key with
// everything below them, never the CLSID root. Each call is one registry
// transaction: on failure nothing of it stays. Failures give SELFREG_E_CLASS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "kvx/com/unknown.h"
#include "kvx/platform/export.h"

namespace kvx::com {

struct MiscStatusAspect {
  DWORD aspect;  // DVASPECT_CONTENT = 1, ...
  DWORD status;  // OLEMISC_* bits
};

// A value under the class key: key (relative to CLSID\{clsid}; empty for
// the class key itself), value name (null for the unnamed value), text.
// With neither name nor text the entry is an empty key ("Windows CE
// Control").
struct ExtraRegistryValue {
  const char16_t* key;
  const char16_t* name;
  const char16_t* value;
};

struct ClassRegistration {
  CLSID clsid{};
  const char16_t* progId = nullptr;                   // "Vendor.Class.1", optional
  const char16_t* versionIndependentProgId = nullptr;  // "Vendor.Class", optional
  const char16_t* description = nullptr;
  const char16_t* threadingModel = nullptr;  // "Apartment", "Single", "Both", "Free"; null leaves it out
  bool programmable = false;
  bool control = false;
  bool insertable = false;
  std::optional<uint32_t> toolboxBitmapId{};
  std::optional<DWORD> miscStatus{};  // the default value of MiscStatus
  std::span<const MiscStatusAspect> miscStatusAspects{};
  std::optional<GUID> typeLib{};
  const char16_t* version = nullptr;  // "1.0"
  std::span<const ExtraRegistryValue> extraValues{};
};

// A server's type library. The description tables in the library stand
// where a compiled type library stood; registering it tells tools which
// module describes which interfaces. Under HKEY_CLASSES_ROOT:
//
//   TypeLib\{libid}\<version>            = description
//     0\win32 = module path, FLAGS = "0", HELPDIR = the module's folder
//   Interface\{iid}                       = interface name, for each interface
//     ProxyStubClsid32 = the Automation marshaller's class,
//     TypeLib = {libid}, with Version = <version>
//
// unregisterTypeLib removes that version's key (and the library's key when
// no other version is left) and the interface keys. Failures give
// SELFREG_E_TYPELIB; each call is one registry transaction.
struct InterfaceRegistration {
  IID iid{};
  const char16_t* name = nullptr;
};

struct TypeLibRegistration {
  GUID libid{};
  const char16_t* version = u"1.0";
  const char16_t* description = nullptr;
  std::span<const InterfaceRegistration> interfaces{};
};

KVX_EXPORT HRESULT registerServer(std::span<const ClassRegistration> classes, const std::filesystem::path& modulePath);
KVX_EXPORT HRESULT unregisterServer(std::span<const ClassRegistration> classes);

KVX_EXPORT HRESULT registerTypeLib(const TypeLibRegistration& library, const std::filesystem::path& modulePath);
KVX_EXPORT HRESULT unregisterTypeLib(const TypeLibRegistration& library);

}  // namespace kvx::com
