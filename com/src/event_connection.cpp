// Advising a sink on an object's connection point, and taking it back.
#include <utility>

#include "kvx/com/class_info.h"
#include "kvx/com/event_sink.h"
#include "kvx/com/ole_control_interfaces.h"

namespace kvx::com {

// Finds the event interface the object itself names as its default. An object without
// IProvideClassInfo2 yields the query's error and leaves *eventIid as GUID_NULL.
HRESULT defaultSourceInterface(IUnknown* object, IID* eventIid) {
  if (!object || !eventIid) return E_POINTER;
  *eventIid = GUID_NULL;
  ComPtr<IProvideClassInfo2> classInfo;
  HRESULT hr = object->QueryInterface(IProvideClassInfo2::iid, classInfo.putVoid());
  if (FAILED(hr)) return hr;
  return classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, eventIid);
}

// Taking the cookie along with the point leaves `other` unconnected, so the sink is unadvised once
// and not twice.
EventConnection::EventConnection(EventConnection&& other) noexcept
    : point_(std::move(other.point_)), cookie_(std::exchange(other.cookie_, 0)) {}

EventConnection& EventConnection::operator=(EventConnection&& other) noexcept {
  if (this != &other) {
    reset();
    point_ = std::move(other.point_);
    cookie_ = std::exchange(other.cookie_, 0);
  }
  return *this;
}

// Any earlier connection is dropped first, even if the new arguments turn out to be null. The
// members are set after Advise succeeds, so a failed step leaves nothing for reset to undo.
HRESULT EventConnection::connect(IUnknown* source, const IID& eventIid, IUnknown* sink) {
  reset();
  if (!source || !sink) return E_POINTER;
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IConnectionPointContainer::iid, container.putVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(eventIid, point.put());
  if (FAILED(hr)) return hr;
  DWORD cookie = 0;
  hr = point->Advise(sink, &cookie);
  if (FAILED(hr)) return hr;
  point_ = std::move(point);
  cookie_ = cookie;
  return S_OK;
}

// Returns S_FALSE when there is nothing to undo, so repeated calls do no harm; otherwise the
// result of Unadvise.
HRESULT EventConnection::reset() {
  if (!point_) return S_FALSE;
  // Let go first: Unadvise may call back into a host that reconnects.
  ComPtr<IConnectionPoint> point = std::move(point_);
  DWORD cookie = std::exchange(cookie_, 0);
  return point->Unadvise(cookie);
}

}  // namespace kvx::com
