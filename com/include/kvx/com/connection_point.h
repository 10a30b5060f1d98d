// Connection points: how an object calls back the sinks of its events.
//
// A host asks the object's IConnectionPointContainer for the point of an
// event interface, then Advises its sink there and gets a cookie that
// Unadvise takes back. The slot order and identifiers are the standard ones.
#pragma once

#include "kvx/com/unknown.h"

namespace kvx::com {

struct IConnectionPoint;
struct IConnectionPointContainer;

struct CONNECTDATA {
  IUnknown* pUnk;  // AddRef'ed for the receiver, who releases it
  DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
  static constexpr IID iid{0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  // Up to `count` entries; S_FALSE when fewer were left. `fetched` may be
  // null only when `count` is 1.
  virtual HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** clone) = 0;

protected:
  ~IEnumConnections() = default;
};
inline constexpr const IID& IID_IEnumConnections = IEnumConnections::iid;

struct IEnumConnectionPoints : IUnknown {
  static constexpr IID iid{0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** clone) = 0;

protected:
  ~IEnumConnectionPoints() = default;
};
inline constexpr const IID& IID_IEnumConnectionPoints = IEnumConnectionPoints::iid;

struct IConnectionPoint : IUnknown {
  static constexpr IID iid{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // CONNECT_E_CANNOTCONNECT when the sink answers neither the event
  // interface nor IDispatch.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  // CONNECT_E_NOCONNECTION for a cookie that names no connection.
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

protected:
  ~IConnectionPoint() = default;
};
inline constexpr const IID& IID_IConnectionPoint = IConnectionPoint::iid;

struct IConnectionPointContainer : IUnknown {
  static constexpr IID iid{0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  // CONNECT_E_NOCONNECTION when the object has no point for `riid`.
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;

protected:
  ~IConnectionPointContainer() = default;
};
inline constexpr const IID& IID_IConnectionPointContainer = IConnectionPointContainer::iid;

}  // namespace kvx::com
