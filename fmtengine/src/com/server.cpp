// The exports of the in-process server: its three classes, its unload
// check and its self-registration (the classes, then the type library the
// dispatch descriptions stand for).
#include "kvx/com/class_factory.h"
#include "kvx/com/registration.h"
#include "kvx/platform/dynamic_library.h"
#include "kvx/platform/export.h"
#include "../pages/format_edit_page.h"
#include "../pages/format_symbols_page.h"
#include "pic_fmt_object.h"

namespace kvx::fmtengine {
namespace {

using namespace kvx::com;

// DllGetClassObject looks classes up in this table, while the registry entries come from
// kRegistration below. Both list the same three CLSIDs, so a class added to one needs its row in
// the other.
constexpr ServedClass kServed[] = {
    servedClass<PicFmt>(kPicFmtClsid),
    servedClass<FormatEditPropPage>(kFormatEditPropPageClsid),
    servedClass<FormatSymbols>(kFormatSymbolsClsid),
};

// Used for registering and for unregistering alike, so a change to a CLSID or ProgID here also
// changes what a later unregistration looks for. The two property pages leave control, insertable,
// the toolbox bitmap and the type library at their defaults.
const ClassRegistration kRegistration[] = {
    {
        .clsid = kPicFmtClsid,
        .progId = kPicFmtProgId,
        .versionIndependentProgId = kPicFmtVersionIndependentProgId,
        .description = u"Velmora PicFormat Class V01.00",
        .threadingModel = u"Apartment",
        .programmable = true,
        .control = true,
        .insertable = true,
        // The library holds no bitmap of that number; tools fall back to
        // their default picture.
        .toolboxBitmapId = 101,
        .typeLib = kPicFmtTypeLib,
        .version = u"1.0",
    },
    {
        .clsid = kFormatEditPropPageClsid,
        .progId = u"Velmora.PicFormatPropPage.1",
        .versionIndependentProgId = u"Velmora.PicFormatPropPage",
        .description = u"Velmora PicFormat Property Page Class V01.00",
        .threadingModel = u"Apartment",
        .programmable = true,
    },
    {
        .clsid = kFormatSymbolsClsid,
        .progId = u"Velmora.PicFormatSymbols.1",
        .versionIndependentProgId = u"Velmora.PicFormatSymbols",
        .description = u"Velmora PicFormat Symbols Page Class V01.00",
        .threadingModel = u"Apartment",
        .programmable = true,
    },
};

constexpr InterfaceRegistration kInterfaces[] = {
    {IPicFmt::iid, u"IPicFmt"},
    {kPicFmtEventsIid, u"_IPicFmtEvents"},
};
// Identifier and version match the typeLib and version of the PicFmt row above; change them
// together.
const TypeLibRegistration kTypeLib{kPicFmtTypeLib, u"1.0", u"Velmora PicFormat Type Library V01.00", kInterfaces};

}  // namespace
}  // namespace kvx::fmtengine

using namespace kvx::com;
namespace fmt = kvx::fmtengine;

KVX_EXTERN_C HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return getClassObject(fmt::kServed, clsid, riid, object);
}

KVX_EXTERN_C HRESULT DllCanUnloadNow() { return canUnloadNow(); }

KVX_EXTERN_C HRESULT DllRegisterServer() {
  // The address of this very function identifies the library, so the registered path is that of
  // the server and not of the process that loaded it.
  const auto module = kvx::platform::modulePathContaining(reinterpret_cast<const void*>(&DllRegisterServer));
  HRESULT hr = registerServer(fmt::kRegistration, module);
  // Runs only after the classes are registered. A failure here is returned, but the class entries
  // just written are not taken back by this function.
  if (SUCCEEDED(hr)) hr = registerTypeLib(fmt::kTypeLib, module);
  return hr;
}

KVX_EXTERN_C HRESULT DllUnregisterServer() {
  // The same order as registration: a failure here returns at once with the type library still
  // registered.
  HRESULT hr = unregisterServer(fmt::kRegistration);
  if (SUCCEEDED(hr)) hr = unregisterTypeLib(fmt::kTypeLib);
  return hr;
}
