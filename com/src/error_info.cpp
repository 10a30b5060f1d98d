/*
 * Carries rich error details from a failing member to its caller through one slot per thread.
 * CreateErrorInfo makes an object whose fields are filled through ICreateErrorInfo; SetErrorInfo
 * then places its IErrorInfo side in the calling thread's slot, and GetErrorInfo takes it out
 * again. Both must run on the same thread, since the slot is thread-local and so needs no lock.
 * The object itself may travel between threads, so each one guards its fields with its own mutex.
 */
#include "kvx/com/error_info.h"

#include <mutex>

#include "kvx/com/com_ptr.h"
#include "ref_counted.h"

namespace kvx::com {

namespace {

// Setters and getters may be called from different threads once the object
// has been handed on, so the fields are guarded.
class ErrorObject final : public detail::RefCounted<IErrorInfo, ICreateErrorInfo> {
public:
  HRESULT QueryInterface(REFIID riid, void** object) override { return answer(riid, object); }

  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *guid = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* text) override { return get(source_, text); }
  HRESULT GetDescription(BSTR* text) override { return get(description_, text); }
  HRESULT GetHelpFile(BSTR* text) override { return get(helpFile_, text); }
  HRESULT GetHelpContext(DWORD* context) override {
    if (!context) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *context = helpContext_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID guid) override {
    std::lock_guard lock(mutex_);
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR text) override { return set(source_, text); }
  HRESULT SetDescription(LPOLESTR text) override { return set(description_, text); }
  HRESULT SetHelpFile(LPOLESTR text) override { return set(helpFile_, text); }
  HRESULT SetHelpContext(DWORD context) override {
    std::lock_guard lock(mutex_);
    helpContext_ = context;
    return S_OK;
  }

private:
  // The copy is made under the lock, so a setter on another thread cannot replace the string
  // halfway. The caller gets its own string and must free it.
  HRESULT get(const Bstr& field, BSTR* text) {
    if (!text) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    *text = field.copy();
    return S_OK;
  }
  HRESULT set(Bstr& field, LPOLESTR text) {
    std::lock_guard lock(mutex_);
    // Null text clears the field instead of failing.
    field = text ? Bstr(text) : Bstr();
    return S_OK;
  }

  std::mutex mutex_;
  GUID guid_{};
  Bstr source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

thread_local ComPtr<IErrorInfo> threadError;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
  if (!info) return E_INVALIDARG;
  ErrorObject* object = detail::makeObject<ErrorObject>();
  *info = object;
  return object ? S_OK : E_OUTOFMEMORY;
}

// Replaces whatever the slot held. A null `info` empties it, which is what forgetThreadErrorInfo
// relies on before a call.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  threadError = ComPtr<IErrorInfo>(info);
  return S_OK;
}

// Detaching moves the slot's reference to the caller and leaves the slot empty. A second call in a
// row therefore returns S_FALSE with a null pointer.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
  if (!info || reserved != 0) return E_INVALIDARG;
  *info = threadError.detach();
  return *info ? S_OK : S_FALSE;
}

}  // namespace kvx::com
