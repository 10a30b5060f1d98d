// Saving and loading a control's property map. The extent travels with the
// properties ("_cx", "_cy"); a load that fails leaves the control as it was
// (the property map checks everything before assigning), and a load that
// succeeds leaves it clean, since it now matches what was saved.
#include "kvx/com/control_base.h"

namespace kvx::com {

ControlExtent OleControl::persistedExtent() const {
  return ControlExtent{static_cast<uint32_t>(extent_.cx), static_cast<uint32_t>(extent_.cy)};
}

void OleControl::adoptExtent(const ControlExtent& extent) {
  extent_.cx = static_cast<LONG>(extent.cx);
  extent_.cy = static_cast<LONG>(extent.cy);
}

HRESULT OleControl::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = description_.classInfo.clsid;
  return S_OK;
}

HRESULT OleControl::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT OleControl::InitNew() {
  HRESULT hr = onInitNew();
  if (SUCCEEDED(hr)) dirty_ = false;
  return hr;
}

HRESULT OleControl::GetSizeMax(ULARGE_INTEGER* size) {
  if (size) size->QuadPart = 0;
  return E_NOTIMPL;
}

HRESULT OleControl::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  ControlExtent extent = persistedExtent();
  HRESULT hr = loadPropertyMap(controlDispatch(), description_.properties, &extent, stream);
  if (FAILED(hr)) return hr;
  adoptExtent(extent);
  dirty_ = false;
  return S_OK;
}

HRESULT OleControl::Save(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  HRESULT hr = savePropertyMap(controlDispatch(), description_.properties, persistedExtent(), stream);
  if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
  return hr;
}

HRESULT OleControl::InitNew(IStorage* storage) {
  if (!storage) return E_POINTER;
  return InitNew();
}

HRESULT OleControl::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  ControlExtent extent = persistedExtent();
  HRESULT hr = loadPropertyMap(controlDispatch(), description_.properties, &extent, storage);
  if (FAILED(hr)) return hr;
  adoptExtent(extent);
  dirty_ = false;
  return S_OK;
}

HRESULT OleControl::Save(IStorage* storage, BOOL) {
  if (!storage) return E_POINTER;
  HRESULT hr = savePropertyMap(controlDispatch(), description_.properties, persistedExtent(), storage);
  if (SUCCEEDED(hr)) dirty_ = false;
  return hr;
}

HRESULT OleControl::SaveCompleted(IStorage*) { return S_OK; }
HRESULT OleControl::HandsOffStorage() { return S_OK; }

HRESULT OleControl::Load(IPropertyBag* bag, IErrorLog* errorLog) {
  if (!bag) return E_POINTER;
  ControlExtent extent = persistedExtent();
  HRESULT hr = loadPropertyMap(controlDispatch(), description_.properties, &extent, bag, errorLog);
  if (FAILED(hr)) return hr;
  adoptExtent(extent);
  dirty_ = false;
  return S_OK;
}

HRESULT OleControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
  if (!bag) return E_POINTER;
  HRESULT hr = savePropertyMap(controlDispatch(), description_.properties, persistedExtent(), bag);
  if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
  return hr;
}

}  // namespace kvx::com
