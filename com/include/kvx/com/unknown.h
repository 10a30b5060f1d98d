// IUnknown and IClassFactory, the two interfaces every object and every
// in-process server has.
//
// An interface is an abstract class whose virtual functions, in declaration
// order, are its slots; an interface that extends another declares only its
// own members after the base's. Interfaces have no virtual destructor (that
// would add slots): an object is destroyed by its own Release, never through
// an interface pointer, so the destructor is protected.
//
// Each interface names its identifier as the static member `iid`, which
// ComPtr and queryInterface<T>() use; the IID_ constants name the same
// values for code written in the classic style.
#pragma once

#include "kvx/com/hresult.h"
#include "kvx/com/types.h"

namespace kvx::com {

struct IUnknown {
  static constexpr IID iid{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

  // On success stores an AddRef'ed pointer to the interface `riid` in
  // *object; otherwise stores null and returns E_NOINTERFACE (E_POINTER for
  // a null `object`). Asking any interface of one object for IUnknown gives
  // the same pointer: that is the object's identity.
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  // Reference counting; the returned count is for diagnostics only.
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

protected:
  ~IUnknown() = default;
};
inline constexpr const IID& IID_IUnknown = IUnknown::iid;

struct IClassFactory : IUnknown {
  static constexpr IID iid{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

  // Creates one object of the class. Aggregation is not supported: a non-null
  // `outer` gives CLASS_E_NOAGGREGATION.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  // Keeps the server loaded while `lock` is TRUE (counted).
  virtual HRESULT LockServer(BOOL lock) = 0;

protected:
  ~IClassFactory() = default;
};
inline constexpr const IID& IID_IClassFactory = IClassFactory::iid;

// The typed form of QueryInterface.
template <class Interface>
HRESULT queryInterface(IUnknown* object, Interface** result) {
  return object->QueryInterface(Interface::iid, reinterpret_cast<void**>(result));
}

}  // namespace kvx::com
