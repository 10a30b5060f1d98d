// What an in-process server needs around its classes: the module's lock
// count, a class factory per class, and the bodies of DllGetClassObject and
// DllCanUnloadNow.
//
//   inline constexpr ServedClass kClasses[] = {servedClass<SampleControl>(kSampleClsid)};
//   KVX_EXTERN_C HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
//     return getClassObject(kClasses, clsid, riid, object);
//   }
//   KVX_EXTERN_C HRESULT DllCanUnloadNow() { return canUnloadNow(); }
//
// The count lives in an inline variable of this header. Libraries are built
// with hidden visibility, so each server library has its own: it counts the
// live objects and factories of that library and its LockServer calls,
// which is what its DllCanUnloadNow must answer for.
#pragma once

#include <atomic>
#include <new>
#include <span>

#include "kvx/com/ref_count.h"
#include "kvx/com/unknown.h"

namespace kvx::com {

namespace server_module {
inline std::atomic<LONG> lockCount{0};
inline void lock() { lockCount.fetch_add(1, std::memory_order_relaxed); }
inline void unlock() { lockCount.fetch_sub(1, std::memory_order_acq_rel); }
inline LONG locks() { return lockCount.load(std::memory_order_acquire); }
}  // namespace server_module

// Mixed into every object a server hands out: the server stays loaded
// while the object lives.
class ServerObjectLock {
protected:
  ServerObjectLock() { server_module::lock(); }
  ServerObjectLock(const ServerObjectLock&) { server_module::lock(); }
  ServerObjectLock& operator=(const ServerObjectLock&) = default;
  ~ServerObjectLock() { server_module::unlock(); }
};

inline HRESULT canUnloadNow() { return server_module::locks() == 0 ? S_OK : S_FALSE; }

// The class factory of `Object`, which must be default-constructible and
// start with no references (the factory's QueryInterface takes the first).
template <class Object>
class ClassFactory final : public IClassFactory, private ServerObjectLock {
public:
  KVX_COM_REFCOUNTED(ClassFactory)

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IClassFactory::iid && riid != IUnknown::iid) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Object* created = nullptr;
    try {
      created = new Object();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    // The object lives exactly as long as the reference QueryInterface
    // hands out; a refused interface destroys it.
    created->AddRef();
    HRESULT hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      server_module::lock();
    else
      server_module::unlock();
    return S_OK;
  }

private:
  ~ClassFactory() = default;
};

struct ServedClass {
  CLSID clsid;
  HRESULT (*getFactory)(REFIID riid, void** object);
};

template <class Object>
HRESULT classFactoryOf(REFIID riid, void** object) {
  auto* factory = new (std::nothrow) ClassFactory<Object>();
  if (!factory) return E_OUTOFMEMORY;
  factory->AddRef();
  HRESULT hr = factory->QueryInterface(riid, object);
  factory->Release();
  return hr;
}

template <class Object>
constexpr ServedClass servedClass(const CLSID& clsid) {
  return ServedClass{clsid, &classFactoryOf<Object>};
}

// DllGetClassObject over a table: CLASS_E_CLASSNOTAVAILABLE for a class the
// server does not serve.
inline HRESULT getClassObject(std::span<const ServedClass> classes, REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (const ServedClass& served : classes) {
    if (served.clsid == clsid) return served.getFactory(riid, object);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace kvx::com
