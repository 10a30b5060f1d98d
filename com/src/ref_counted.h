// The reference count and QueryInterface of the runtime's own small
// objects (error objects, streams, storages, property bags).
//
// RefCounted<Derived, Interfaces...> implements IUnknown for an object that
// derives from each interface; an interface that extends another answers
// for the base too when the base is listed in `Bases` of interfaceBases().
#pragma once

#include <new>

#include "kvx/com/ref_count.h"
#include "kvx/com/unknown.h"

namespace kvx::com::detail {

template <class... Interfaces>
class RefCounted : public Interfaces... {
public:
  ULONG AddRef() override { return refs_.add(); }
  ULONG Release() override {
    const ULONG left = refs_.release();
    if (left == 0) delete this;
    return left;
  }

protected:
  // The creator owns the first reference (see makeObject).
  RefCounted() { refs_.add(); }
  virtual ~RefCounted() = default;

  // Answers IUnknown and each listed interface; `extra` may name more (the
  // bases of a listed interface) as {iid, pointer} pairs.
  HRESULT answer(REFIID riid, void** object, std::initializer_list<std::pair<IID, void*>> extra = {}) {
    if (!object) return E_POINTER;
    *object = nullptr;
    void* found = nullptr;
    if (riid == IID_IUnknown) found = static_cast<IUnknown*>(static_cast<First*>(this));
    ((riid == Interfaces::iid && !found ? (found = static_cast<Interfaces*>(this)) : nullptr), ...);
    for (const auto& [iid, pointer] : extra)
      if (!found && riid == iid) found = pointer;
    if (!found) return E_NOINTERFACE;
    AddRef();
    *object = found;
    return S_OK;
  }

private:
  template <class T, class...>
  struct Head {
    using type = T;
  };
  using First = typename Head<Interfaces...>::type;
  RefCount refs_;
};

// Creates an object with its first reference owned by the caller.
template <class T, class... Args>
T* makeObject(Args&&... args) {
  return new (std::nothrow) T(std::forward<Args>(args)...);
}

}  // namespace kvx::com::detail
