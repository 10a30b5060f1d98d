// ComPtr<T>: owns one reference to a COM interface.
//
// Copying AddRefs, destruction and reset Release; attach() adopts a
// reference the caller already owns and detach() hands it back. `put()`
// gives the address for out-parameters (releasing what was held first), so
//
//   ComPtr<IPicFmt> fmt;
//   hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IPicFmt::iid, fmt.putVoid());
//
// leaves `fmt` owning the new object.
#pragma once

#include <utility>

#include "kvx/com/unknown.h"

namespace kvx::com {

template <class T>
class ComPtr {
public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  // Shares `p`: AddRefs it.
  explicit ComPtr(T* p) noexcept : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) noexcept : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(const ComPtr& other) noexcept {
    ComPtr(other).swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).swap(*this);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Adopts a reference the caller owns (no AddRef).
  static ComPtr attach(T* p) noexcept {
    ComPtr result;
    result.p_ = p;
    return result;
  }
  // Gives up ownership without Release.
  T* detach() noexcept { return std::exchange(p_, nullptr); }

  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  void swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

  T** put() noexcept {
    reset();
    return &p_;
  }
  void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

  // Queries another interface of the same object.
  template <class U>
  HRESULT as(ComPtr<U>* result) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(U::iid, result->putVoid());
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

private:
  T* p_ = nullptr;
};

}  // namespace kvx::com
