#include <algorithm>

#include "connection_point_enum.h"
#include "kvx/com/connection_point_impl.h"

namespace kvx::com {

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, const IID& eventIid)
    : container_(container), eventIid_(eventIid) {}

ConnectionPoint::~ConnectionPoint() = default;

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IConnectionPoint::iid && riid != IUnknown::iid) return E_NOINTERFACE;
  AddRef();
  *object = static_cast<IConnectionPoint*>(this);
  return S_OK;
}

ULONG ConnectionPoint::AddRef() { return container_->AddRef(); }
ULONG ConnectionPoint::Release() { return container_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = eventIid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  container_->AddRef();
  *container = container_;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  // The event interface is a dispinterface, so either answer is an
  // IDispatch through which events are called.
  ComPtr<IDispatch> dispatch;
  if (FAILED(sink->QueryInterface(eventIid_, dispatch.putVoid())) &&
      FAILED(sink->QueryInterface(IDispatch::iid, dispatch.putVoid())))
    return CONNECT_E_CANNOTCONNECT;
  if (!dispatch) return CONNECT_E_CANNOTCONNECT;
  DWORD given = nextCookie_++;
  if (nextCookie_ == 0) nextCookie_ = 1;  // 0 is never a cookie
  sinks_.push_back(Sink{given, std::move(dispatch)});
  *cookie = given;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  auto found = std::find_if(sinks_.begin(), sinks_.end(), [&](const Sink& s) { return s.cookie == cookie; });
  if (found == sinks_.end()) return CONNECT_E_NOCONNECTION;
  // The sink is released after it has left the list: its Release may call
  // back into this point.
  ComPtr<IDispatch> leaving = std::move(found->dispatch);
  sinks_.erase(found);
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  std::vector<ConnectionEntry> entries;
  entries.reserve(sinks_.size());
  for (const Sink& sink : sinks_) {
    ComPtr<IUnknown> unknown;
    sink.dispatch->QueryInterface(IUnknown::iid, unknown.putVoid());
    entries.push_back(ConnectionEntry{std::move(unknown), sink.cookie});
  }
  return createConnectionEnumerator(std::move(entries), connections);
}

bool ConnectionPoint::connected(DWORD cookie) const {
  return std::any_of(sinks_.begin(), sinks_.end(), [&](const Sink& s) { return s.cookie == cookie; });
}

size_t ConnectionPoint::fire(DISPID dispid, std::span<const VARIANT> arguments) {
  std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
  std::vector<Sink> snapshot = sinks_;
  size_t called = 0;
  for (const Sink& sink : snapshot) {
    if (!connected(sink.cookie)) continue;
    // Each call gets its own copy of the argument block: a sink may not
    // change the values, but must not be able to reorder them for the next.
    std::vector<VARIANT> block = reversed;
    DISPPARAMS params{block.data(), nullptr, static_cast<UINT>(block.size()), 0};
    Variant result;
    sink.dispatch->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                          nullptr);
    ++called;
  }
  return called;
}

ConnectionPointContainerImpl::~ConnectionPointContainerImpl() = default;

ConnectionPoint& ConnectionPointContainerImpl::addConnectionPoint(const IID& eventIid) {
  points_.push_back(std::make_unique<ConnectionPoint>(this, eventIid));
  return *points_.back();
}

ConnectionPoint* ConnectionPointContainerImpl::connectionPoint(const IID& eventIid) const {
  for (const auto& point : points_) {
    if (point->eventIid() == eventIid) return point.get();
  }
  return nullptr;
}

HRESULT ConnectionPointContainerImpl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  std::vector<ComPtr<IConnectionPoint>> list;
  list.reserve(points_.size());
  for (const auto& point : points_) list.emplace_back(point.get());
  return createConnectionPointEnumerator(std::move(list), points);
}

HRESULT ConnectionPointContainerImpl::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  ConnectionPoint* found = connectionPoint(riid);
  if (!found) return CONNECT_E_NOCONNECTION;
  found->AddRef();
  *point = found;
  return S_OK;
}

size_t ConnectionPointContainerImpl::fireEvent(const IID& eventIid, DISPID dispid,
                                               std::span<const VARIANT> arguments) {
  ConnectionPoint* point = connectionPoint(eventIid);
  return point ? point->fire(dispid, arguments) : 0;
}

}  // namespace kvx::com
