// The connection points of an object and the firing of its events.
//
// ConnectionPointContainerImpl is mixed into the object (which answers
// IConnectionPointContainer in its QueryInterface); the object adds one
// point per event interface at construction. The points live inside the
// object: their AddRef and Release are the object's, so a host holding a
// point keeps the object alive, and they go when the object goes.
//
// Firing calls each sink's IDispatch::Invoke, one after another in the
// order they were advised. The list is taken before the first call and
// each sink is held for its call, so a sink may unadvise itself or others
// while an event is being fired: a sink unadvised meanwhile is not called
// any more. A failing sink does not stop the others. All of this happens
// on the object's thread (apartment model); there are no locks.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "kvx/com/com_ptr.h"
#include "kvx/com/connection_point.h"
#include "kvx/com/dispatch.h"
#include "kvx/platform/export.h"

namespace kvx::com {

// Variant adds no data to VARIANT, so a run of them is a run of VARIANTs.
inline std::span<const VARIANT> asVariants(std::span<const Variant> values) {
  return {static_cast<const VARIANT*>(values.data()), values.size()};
}

class KVX_EXPORT ConnectionPoint final : public IConnectionPoint {
public:
  ConnectionPoint(IConnectionPointContainer* container, const IID& eventIid);
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  ~ConnectionPoint();

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** connections) override;

  const IID& eventIid() const { return eventIid_; }
  size_t connectionCount() const { return sinks_.size(); }
  // Calls `dispid` on every sink with `arguments` given in the event's
  // parameter order (the first parameter first). The arguments stay the
  // caller's. Returns the number of sinks called.
  size_t fire(DISPID dispid, std::span<const VARIANT> arguments);
  size_t fire(DISPID dispid, std::span<const Variant> arguments) { return fire(dispid, asVariants(arguments)); }

private:
  struct Sink {
    DWORD cookie;
    ComPtr<IDispatch> dispatch;
  };
  bool connected(DWORD cookie) const;

  IConnectionPointContainer* container_;  // the owner; not a reference
  IID eventIid_;
  std::vector<Sink> sinks_;
  DWORD nextCookie_ = 1;
};

class KVX_EXPORT ConnectionPointContainerImpl : public IConnectionPointContainer {
public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // The point for `eventIid`, or null.
  ConnectionPoint* connectionPoint(const IID& eventIid) const;
  // Fires on the point of `eventIid` (nothing when there is none).
  size_t fireEvent(const IID& eventIid, DISPID dispid, std::span<const VARIANT> arguments);
  size_t fireEvent(const IID& eventIid, DISPID dispid, std::span<const Variant> arguments) {
    return fireEvent(eventIid, dispid, asVariants(arguments));
  }

protected:
  ConnectionPointContainerImpl() = default;
  ~ConnectionPointContainerImpl();
  // Adds a point; enumeration reports them in the order they were added.
  ConnectionPoint& addConnectionPoint(const IID& eventIid);

private:
  std::vector<std::unique_ptr<ConnectionPoint>> points_;
};

}  // namespace kvx::com
