// A host's event sink: the handler behind IDispatch::Invoke.
#include "kvx/com/event_sink.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "kvx/com/bstr.h"

namespace kvx::com {
namespace {

// Hands the positional arguments over first-first. The views are shallow
// copies: nothing is owned, so nothing is cleared.
EventHandler inParameterOrder(OrderedEventHandler handler) {
  // An rgvarg of {c, b, a} reaches the handler as a, b, c. Named arguments are refused because
  // their meaning lies in a separate identifier array the handler does not receive. The span
  // points into a local vector, so a handler must not keep it after returning.
  return [handler = std::move(handler)](DISPID dispid, const DISPPARAMS& params) -> HRESULT {
    if (params.cNamedArgs) return DISP_E_NONAMEDARGS;
    std::vector<VARIANT> ordered(params.rgvarg, params.rgvarg + params.cArgs);
    std::reverse(ordered.begin(), ordered.end());
    return handler(dispid, std::span<const VARIANT>(ordered));
  };
}

// A caller may pass no EXCEPINFO, and then the text is dropped. Otherwise the description string
// becomes the caller's to free.
void describe(EXCEPINFO* exception, const char* what) {
  if (!exception) return;
  *exception = EXCEPINFO{};
  exception->scode = E_FAIL;
  exception->bstrDescription = bstrFromUtf8(what);
}

}  // namespace

EventSink::EventSink(const IID& eventIid, EventHandler handler)
    : eventIid_(eventIid), handler_(std::move(handler)) {}

ComPtr<EventSink> EventSink::create(const IID& eventIid, EventHandler handler) {
  return ComPtr<EventSink>(new EventSink(eventIid, std::move(handler)));
}

// Wraps the handler so that Invoke deals with a single handler form.
ComPtr<EventSink> EventSink::create(const IID& eventIid, OrderedEventHandler handler) {
  return create(eventIid, inParameterOrder(std::move(handler)));
}

HRESULT EventSink::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // GUID_NULL as the event interface means none was given. The extra test keeps a query for
  // GUID_NULL from being answered in that case.
  bool answers = riid == IUnknown::iid || riid == IDispatch::iid || (eventIid_ != GUID_NULL && riid == eventIid_);
  if (!answers) return E_NOINTERFACE;
  AddRef();
  *object = static_cast<IDispatch*>(this);
  return S_OK;
}

// Zero tells callers there is no type information, in keeping with GetTypeInfo, which refuses any
// index.
HRESULT EventSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

// Events arrive by DISPID, so no name is known here. The identifiers are still filled in, leaving
// the caller defined values.
HRESULT EventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  if (!ids) return E_POINTER;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

// The handler's own HRESULT goes back unchanged. A C++ exception is turned into DISP_E_EXCEPTION
// with a description, because it must not unwind into the event source across the COM boundary.
HRESULT EventSink::Invoke(DISPID member, REFIID riid, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                          EXCEPINFO* exception, UINT*) {
  if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!params || (params->cArgs && !params->rgvarg)) return E_INVALIDARG;
  // Done before the handler check, so the caller reads an empty value even if no handler runs.
  if (result) VariantInit(result);
  // Without a handler the event is accepted and ignored.
  if (!handler_) return S_OK;
  // Held for the call: the handler may drop the host's last reference.
  ComPtr<EventSink> self(this);
  try {
    return handler_(member, *params);
  } catch (const std::exception& failure) {
    describe(exception, failure.what());
  } catch (...) {
    describe(exception, "event handler failed");
  }
  return DISP_E_EXCEPTION;
}

}  // namespace kvx::com
