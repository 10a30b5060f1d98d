// A minimal in-process server, built only for the tests: the four exports,
// a class factory and one class, registered from a table.
#include <atomic>

#include "kvx/com/registration.h"
#include "kvx/platform/dynamic_library.h"
#include "kvx/platform/export.h"
#include "test_server.h"

using namespace kvx::com;
using namespace kvx::com::test;

namespace {

// Objects alive and LockServer locks: the server may unload when both are 0.
std::atomic<int> liveObjects{0};
// Kept apart from the objects, because a client may lock the server, release its factory and still
// count on the library staying loaded.
std::atomic<int> serverLocks{0};

// Starts with one reference, which belongs to whoever called new. The private destructor leaves
// Release as the way to destroy it.
class TestWidget final : public ITestWidget {
public:
  TestWidget() { ++liveObjects; }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != ITestWidget::iid) return E_NOINTERFACE;
    *object = static_cast<ITestWidget*>(this);
    // The new reference belongs to the caller, who must release it.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    // The result is kept in a local because count_ is gone after the delete. Only one thread can
    // see the atomic count reach 0.
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetAnswer(LONG* answer) override {
    *answer = 42;
    return S_OK;
  }

private:
  ~TestWidget() { --liveObjects; }
  std::atomic<ULONG> count_{1};
};

// Counted among the live objects like the widget, so the library stays loaded while a client holds
// just the factory.
class Factory final : public IClassFactory {
public:
  Factory() { ++liveObjects; }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* widget = new TestWidget;
    // QueryInterface raises the count from 1 to 2 and Release brings it back to 1, the caller's.
    // For an interface the widget lacks, the count goes from 1 to 0: the widget deletes itself and
    // the caller gets null with E_NOINTERFACE.
    const HRESULT hr = widget->QueryInterface(riid, object);
    widget->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    // Any nonzero BOOL is a lock. Calls must balance: two locks need two unlocks.
    serverLocks += lock ? 1 : -1;
    return S_OK;
  }

private:
  ~Factory() { --liveObjects; }
  std::atomic<ULONG> count_{1};
};

constexpr MiscStatusAspect kAspects[] = {{1, 132497}};
constexpr ExtraRegistryValue kExtras[] = {{u"Implemented Categories", nullptr, u""},
                                          {u"Windows CE Control", nullptr, nullptr},
                                          {u"", u"AppID", u"{00000000-0000-0000-0000-000000000000}"}};

// Registering and unregistering read this same table, so both work on the same identifiers.
const ClassRegistration kClasses[] = {{
    .clsid = kTestWidgetClsid,
    .progId = kTestWidgetProgId,
    .versionIndependentProgId = kTestWidgetIndependentProgId,
    .description = kTestWidgetDescription,
    .threadingModel = u"Apartment",
    .programmable = true,
    .control = true,
    .insertable = true,
    .toolboxBitmapId = 101,
    .miscStatus = 0,
    .miscStatusAspects = kAspects,
    .typeLib = kTestWidgetTypeLib,
    .version = u"1.0",
    .extraValues = kExtras,
}};

}  // namespace

KVX_EXTERN_C HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Checked before a factory is made, so an unknown class costs no object.
  if (clsid != kTestWidgetClsid) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new Factory;
  // The same handover as in CreateInstance: the factory survives only if the caller got a
  // reference.
  const HRESULT hr = factory->QueryInterface(riid, object);
  factory->Release();
  return hr;
}

// S_FALSE is a success code too, so a caller must compare with S_OK and not use SUCCEEDED.
KVX_EXTERN_C HRESULT DllCanUnloadNow() { return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE; }

KVX_EXTERN_C HRESULT DllRegisterServer() {
  // The address of this export finds the library's own path, not that of the program that loaded
  // it.
  return registerServer(kClasses, kvx::platform::modulePathContaining(reinterpret_cast<const void*>(&DllRegisterServer)));
}

KVX_EXTERN_C HRESULT DllUnregisterServer() { return unregisterServer(kClasses); }
