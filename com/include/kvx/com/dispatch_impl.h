// DispatchImpl: the IDispatch half of a dual interface, driven by the
// interface's static description.
//
//   class Sample : public DispatchImpl<ISample, kSampleInterface>, ... {
//     HRESULT get_Text(BSTR* text) override;   // the interface's own members
//     ...
//   };
//
// Invoke calls the members through the Interface pointer, so the C++ class
// implements the interface exactly as a vtable caller sees it. Type
// information is the description's (one ITypeInfo, index 0).
#pragma once

#include "kvx/com/dispatch_table.h"
#include "kvx/com/type_info.h"

namespace kvx::com {

template <class Interface, const InterfaceDescription& Description>
class DispatchImpl : public Interface {
public:
  static constexpr const InterfaceDescription& description = Description;

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return createInterfaceTypeInfo(Description, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return dispatchGetIDsOfNames(Description, riid, names, count, ids);
  }
  HRESULT Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override {
    return dispatchInvoke(Description, static_cast<Interface*>(this), member, riid, flags, params, result,
                          exception, argumentError);
  }

protected:
  ~DispatchImpl() = default;
};

}  // namespace kvx::com
