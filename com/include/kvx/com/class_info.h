// IProvideClassInfo and IProvideClassInfo2: how a host learns an object's
// coclass and, from it, the event interface it should implement.
#pragma once

#include "kvx/com/type_info.h"
#include "kvx/com/unknown.h"

namespace kvx::com {

struct IProvideClassInfo : IUnknown {
  static constexpr IID iid{0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  // The coclass's type information.
  virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;

protected:
  ~IProvideClassInfo() = default;
};
inline constexpr const IID& IID_IProvideClassInfo = IProvideClassInfo::iid;

struct IProvideClassInfo2 : IProvideClassInfo {
  static constexpr IID iid{0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
  // GUIDKIND_DEFAULT_SOURCE_DISP_IID gives the default event interface;
  // E_INVALIDARG for any other kind, E_UNEXPECTED when the class has none.
  virtual HRESULT GetGUID(DWORD kind, GUID* guid) = 0;

protected:
  ~IProvideClassInfo2() = default;
};
inline constexpr const IID& IID_IProvideClassInfo2 = IProvideClassInfo2::iid;

}  // namespace kvx::com
