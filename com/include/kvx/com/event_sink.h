// Receiving an object's events in a host: a ready sink and the connection
// that ties it to the object.
//
//   auto sink = EventSink::create(kPrinterEventsIid, [&](DISPID id, std::span<const VARIANT> args) {
//     ...;  // args in the event's parameter order
//     return S_OK;
//   });
//   EventConnection connection;
//   HRESULT hr = connection.connect(printer.object(), kPrinterEventsIid, sink.get());
//   ...                  // events reach the handler
//   connection.reset();  // or its destruction: no more events
//
// EventSink answers IUnknown, IDispatch and the event interface it was made
// for, and hands each Invoke to its handler, either raw (DISPPARAMS, last
// argument first) or with the arguments in parameter order. The handler's
// HRESULT is Invoke's. It runs on the thread that fires, which for our
// apartment-model objects is the object's thread. An exception leaving the
// handler does not cross into the object: it becomes DISP_E_EXCEPTION
// with its text as the description.
//
// EventConnection finds the object's connection point for the interface,
// advises the sink there and unadvises when reset or destroyed. It holds
// the point, and so the object, until then. Failures come back as
// HRESULTs; a destructor cannot report one, so a host that cares calls
// reset() itself.
#pragma once

#include <functional>
#include <span>

#include "kvx/com/com_ptr.h"
#include "kvx/com/connection_point.h"
#include "kvx/com/dispatch.h"
#include "kvx/com/ref_count.h"
#include "kvx/platform/export.h"

namespace kvx::com {

using EventHandler = std::function<HRESULT(DISPID dispid, const DISPPARAMS& params)>;
// The positional arguments in the event's parameter order (views of the
// caller's values; [out] ones are VT_BYREF and may be written through).
using OrderedEventHandler = std::function<HRESULT(DISPID dispid, std::span<const VARIANT> arguments)>;

class KVX_EXPORT EventSink final : public IDispatch {
public:
  // `eventIid` may be GUID_NULL for a sink that answers only IDispatch.
  static ComPtr<EventSink> create(const IID& eventIid, EventHandler handler);
  // Named arguments are refused with DISP_E_NONAMEDARGS: events are fired
  // positionally.
  static ComPtr<EventSink> create(const IID& eventIid, OrderedEventHandler handler);

  KVX_COM_REFCOUNTED(EventSink)

  HRESULT QueryInterface(REFIID riid, void** object) override;
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  // Events are called by identifier: every name is unknown.
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override;

  const IID& eventIid() const { return eventIid_; }

private:
  EventSink(const IID& eventIid, EventHandler handler);
  ~EventSink() = default;

  IID eventIid_;
  EventHandler handler_;
};

// The event interface an object names as its default source
// (IProvideClassInfo2), for hosts that do not know it beforehand.
KVX_EXPORT HRESULT defaultSourceInterface(IUnknown* object, IID* eventIid);

class KVX_EXPORT EventConnection {
public:
  EventConnection() = default;
  EventConnection(EventConnection&& other) noexcept;
  // Disconnects what this held, then takes over `other`'s connection.
  EventConnection& operator=(EventConnection&& other) noexcept;
  EventConnection(const EventConnection&) = delete;
  EventConnection& operator=(const EventConnection&) = delete;
  ~EventConnection() { reset(); }

  // Disconnects what this held, then advises `sink` on `source`'s point for
  // `eventIid`. E_NOINTERFACE when `source` has no connection points,
  // CONNECT_E_NOCONNECTION when it has none for `eventIid`, or what
  // Advise returns (CONNECT_E_CANNOTCONNECT for a sink of another kind).
  // On failure nothing is connected.
  HRESULT connect(IUnknown* source, const IID& eventIid, IUnknown* sink);
  // Unadvises and lets go of the point: S_OK, S_FALSE when nothing was
  // connected, or Unadvise's failure (the connection is given up anyway).
  HRESULT reset();

  bool connected() const { return static_cast<bool>(point_); }
  DWORD cookie() const { return cookie_; }
  IConnectionPoint* point() const { return point_.get(); }

private:
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

}  // namespace kvx::com
