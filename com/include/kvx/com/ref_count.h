// Reference counting and QueryInterface for objects built in C++.
//
// RefCount is the counter (thread-safe, starting at zero, so that the first
// QueryInterface or ComPtr takes the first reference). An object mixes it
// in and forwards AddRef/Release to it; `release()` returns true when the
// last reference went and the object must delete itself.
//
// answerInterface() is the usual QueryInterface step: it hands out `self`
// as `Interface` when riid names it, AddRef'ed through that interface.
#pragma once

#include <atomic>

#include "kvx/com/unknown.h"

namespace kvx::com {

class RefCount {
public:
  ULONG add() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The count after the release; 0 means the object is to be destroyed.
  ULONG release() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  ULONG value() const noexcept { return count_.load(std::memory_order_relaxed); }

private:
  std::atomic<ULONG> count_{0};
};

template <class Interface, class Object>
bool answerInterface(Object* self, REFIID riid, void** object) {
  if (riid != Interface::iid) return false;
  Interface* face = static_cast<Interface*>(self);
  face->AddRef();
  *object = face;
  return true;
}

// The Release of an object that deletes itself: `delete this` through the
// most derived type.
#define KVX_COM_REFCOUNTED(Class)                        \
  ULONG AddRef() override { return refs_.add(); }        \
  ULONG Release() override {                             \
    ULONG left = refs_.release();                        \
    if (left == 0) delete this;                          \
    return left;                                         \
  }                                                      \
                                                         \
private:                                                 \
  ::kvx::com::RefCount refs_;                            \
                                                         \
public:

}  // namespace kvx::com
