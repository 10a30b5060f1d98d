// The shared control interfaces: site, activation, view, extent, pages.
// Persistence is in control_base_persist.cpp.
#include "kvx/com/control_base.h"

#include <cstring>

#include "kvx/com/runtime.h"

namespace kvx::com {
namespace {

bool inside(const RECT& r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

OleControl::OleControl(const ControlDescription& description)
    : description_(description), extent_(description.initialExtent) {}

OleControl::~OleControl() = default;

void OleControl::propertyChanged(DISPID) {
  dirty_ = true;
  if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
}

size_t OleControl::fire(DISPID dispid, std::span<const VARIANT> arguments) {
  const InterfaceDescription* source = description_.classInfo.defaultSource;
  return source ? fireEvent(source->iid, dispid, arguments) : 0;
}

HRESULT OleControl::publishError(std::u16string_view description, HRESULT failure) const {
  const ClassDescription& info = description_.classInfo;
  const IID& iid = info.defaultInterface ? info.defaultInterface->iid : GUID_NULL;
  return kvx::com::publishError(info.clsid, iid, description, failure);
}

// ---- IProvideClassInfo2

HRESULT OleControl::GetClassInfo(ITypeInfo** info) { return createClassTypeInfo(description_.classInfo, info); }

HRESULT OleControl::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  *guid = GUID_NULL;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  if (!description_.classInfo.defaultSource) return E_UNEXPECTED;
  *guid = description_.classInfo.defaultSource->iid;
  return S_OK;
}

// ---- IOleObject

HRESULT OleControl::SetClientSite(IOleClientSite* site) {
  clientSite_ = ComPtr<IOleClientSite>(site);
  onClientSiteChanged();
  return S_OK;
}

HRESULT OleControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = ComPtr<IOleClientSite>(clientSite_).detach();
  return S_OK;
}

HRESULT OleControl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT OleControl::Close(DWORD saveOption) {
  InPlaceDeactivate();
  if (saveOption != OLECLOSE_NOSAVE && dirty_ && clientSite_) clientSite_->SaveObject();
  return S_OK;
}

HRESULT OleControl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }
HRESULT OleControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}
HRESULT OleControl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }
HRESULT OleControl::GetClipboardData(DWORD, IDataObject** data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

HRESULT OleControl::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND parent, LPCRECT position) {
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_OPEN:
    case OLEIVERB_UIACTIVATE:
      return activateInPlace(true, activeSite, parent, position);
    case OLEIVERB_INPLACEACTIVATE:
      return activateInPlace(false, activeSite, parent, position);
    case OLEIVERB_HIDE:
      UIDeactivate();
      return S_OK;
    case OLEIVERB_DISCARDUNDOSTATE:
      return S_OK;
    default:
      return verb > 0 ? OLEOBJ_E_INVALIDVERB : E_NOTIMPL;
  }
}

HRESULT OleControl::activateInPlace(bool uiActivate, IOleClientSite* activeSite, HWND parent, LPCRECT position) {
  IOleClientSite* site = clientSite_ ? clientSite_.get() : activeSite;
  if (!site) return E_UNEXPECTED;
  if (!inPlaceActive_) {
    ComPtr<IOleInPlaceSite> inPlaceSite;
    if (FAILED(site->QueryInterface(IOleInPlaceSite::iid, inPlaceSite.putVoid())) || !inPlaceSite)
      return E_NOINTERFACE;
    if (inPlaceSite->CanInPlaceActivate() != S_OK) return E_FAIL;
    HRESULT hr = inPlaceSite->OnInPlaceActivate();
    if (FAILED(hr)) return hr;

    // The site names the window to live in and where; a caller's parent
    // and rectangle stand in for what the site does not give.
    HWND siteWindow = nullptr;
    if (FAILED(inPlaceSite->GetWindow(&siteWindow))) siteWindow = nullptr;
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* document = nullptr;
    RECT sitePosition{};
    RECT clip{};
    OLEINPLACEFRAMEINFO frameInfo{};
    frameInfo.cb = sizeof(frameInfo);
    bool haveRects = SUCCEEDED(inPlaceSite->GetWindowContext(&frame, &document, &sitePosition, &clip, &frameInfo));
    if (frame) frame->Release();
    if (document) document->Release();

    parentWindow_ = siteWindow ? siteWindow : parent;
    position_ = haveRects ? sitePosition : position ? *position : RECT{};
    hr = onInPlaceActivate(parentWindow_, position_);
    if (FAILED(hr)) {
      inPlaceSite->OnInPlaceDeactivate();
      parentWindow_ = nullptr;
      return hr;
    }
    inPlaceSite_ = std::move(inPlaceSite);
    inPlaceActive_ = true;
  }
  if (uiActivate && !uiActive_) {
    uiActive_ = true;
    inPlaceSite_->OnUIActivate();
  }
  site->ShowObject();
  return S_OK;
}

HRESULT OleControl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs) *verbs = nullptr;
  return E_NOTIMPL;
}
HRESULT OleControl::Update() { return S_OK; }
HRESULT OleControl::IsUpToDate() { return S_OK; }

HRESULT OleControl::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = description_.classInfo.clsid;
  return S_OK;
}

HRESULT OleControl::GetUserType(DWORD, LPOLESTR* userType) {
  if (!userType) return E_POINTER;
  const char16_t* name = description_.classInfo.name;
  *userType = CoTaskMemStringCopy(name ? name : u"");
  return *userType ? S_OK : E_OUTOFMEMORY;
}

HRESULT OleControl::SetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  if (size->cx != extent_.cx || size->cy != extent_.cy) {
    extent_ = *size;
    dirty_ = true;
  }
  return S_OK;
}

HRESULT OleControl::GetExtent(DWORD aspect, SIZEL* size) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!size) return E_POINTER;
  *size = extent_;
  return S_OK;
}

HRESULT OleControl::Advise(IAdviseSink*, DWORD* connection) {
  if (connection) *connection = 0;
  return OLE_E_ADVISENOTSUPPORTED;
}
HRESULT OleControl::Unadvise(DWORD) { return OLE_E_NOCONNECTION; }
HRESULT OleControl::EnumAdvise(IEnumSTATDATA** advises) {
  if (advises) *advises = nullptr;
  return E_NOTIMPL;
}

HRESULT OleControl::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? description_.miscStatus : 0;
  return S_OK;
}

HRESULT OleControl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---- IOleControl

HRESULT OleControl::GetControlInfo(CONTROLINFO*) { return E_NOTIMPL; }
HRESULT OleControl::OnMnemonic(MSG*) { return E_NOTIMPL; }
HRESULT OleControl::OnAmbientPropertyChange(DISPID) { return S_OK; }
HRESULT OleControl::FreezeEvents(BOOL freeze) {
  if (freeze)
    ++freezeCount_;
  else if (freezeCount_ > 0)
    --freezeCount_;
  return S_OK;
}

// ---- IOleWindow, IOleInPlaceObject(Windowless), IOleInPlaceActiveObject

HRESULT OleControl::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = controlWindow();
  return *window ? S_OK : E_FAIL;
}

HRESULT OleControl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT OleControl::InPlaceDeactivate() {
  if (!inPlaceActive_) return S_OK;
  UIDeactivate();
  onInPlaceDeactivate();
  inPlaceActive_ = false;
  parentWindow_ = nullptr;
  ComPtr<IOleInPlaceSite> site = std::move(inPlaceSite_);
  if (site) site->OnInPlaceDeactivate();
  return S_OK;
}

HRESULT OleControl::UIDeactivate() {
  if (!uiActive_) return S_OK;
  uiActive_ = false;
  if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(FALSE);
  return S_OK;
}

HRESULT OleControl::SetObjectRects(LPCRECT position, LPCRECT) {
  if (!position) return E_POINTER;
  position_ = *position;
  onPositionChanged(position_);
  return S_OK;
}

HRESULT OleControl::ReactivateAndUndo() { return E_NOTIMPL; }

HRESULT OleControl::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (!result) return E_POINTER;
  *result = 0;
  return onWindowMessage(message, wParam, lParam, result);
}

HRESULT OleControl::onWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) { return S_FALSE; }

HRESULT OleControl::GetDropTarget(IDropTarget** target) {
  if (target) *target = nullptr;
  return E_NOTIMPL;
}
HRESULT OleControl::TranslateAccelerator(LPMSG) { return S_FALSE; }
HRESULT OleControl::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT OleControl::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT OleControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT OleControl::EnableModeless(BOOL) { return S_OK; }

HRESULT OleControl::onInPlaceActivate(HWND parent, const RECT&) {
  if (!description_.hasWindow) return S_OK;
  bool made = window_.create(parent, [this](uint32_t message, WPARAM wParam, LPARAM lParam) {
    return onControlMessage(message, wParam, lParam);
  });
  return made ? S_OK : E_FAIL;
}

void OleControl::onInPlaceDeactivate() { window_.destroy(); }

std::optional<LRESULT> OleControl::onControlMessage(uint32_t, WPARAM, LPARAM) { return std::nullopt; }

// ---- IViewObject, IViewObject2, IViewObjectEx

HRESULT OleControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC draw, LPCRECTL bounds, LPCRECTL,
                         ContinueCallback, uintptr_t) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (!bounds) return E_INVALIDARG;
  return onDraw(draw, *bounds);
}

HRESULT OleControl::onDraw(HDC, const RECTL&) { return S_OK; }

HRESULT OleControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
  if (!colors) return E_POINTER;
  *colors = nullptr;
  return S_FALSE;
}
HRESULT OleControl::Freeze(DWORD, LONG, void*, DWORD*) { return E_NOTIMPL; }
HRESULT OleControl::Unfreeze(DWORD) { return E_NOTIMPL; }

HRESULT OleControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  viewSink_ = ComPtr<IAdviseSink>(sink);
  viewAspects_ = aspects;
  viewFlags_ = flags;
  return S_OK;
}

HRESULT OleControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  if (aspects) *aspects = viewAspects_;
  if (flags) *flags = viewFlags_;
  if (sink) *sink = ComPtr<IAdviseSink>(viewSink_).detach();
  return S_OK;
}

HRESULT OleControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) { return GetExtent(aspect, size); }
HRESULT OleControl::GetRect(DWORD, LPRECTL) { return E_NOTIMPL; }
HRESULT OleControl::GetViewStatus(DWORD* status) {
  if (!status) return E_POINTER;
  *status = description_.viewStatus;
  return S_OK;
}
HRESULT OleControl::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG, DWORD* hitResult) {
  if (!bounds || !hitResult) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  *hitResult = inside(*bounds, location.x, location.y) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}
HRESULT OleControl::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG, DWORD* hitResult) {
  if (!bounds || !location || !hitResult) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  bool overlaps = location->left < bounds->right && bounds->left < location->right &&
                  location->top < bounds->bottom && bounds->top < location->bottom;
  *hitResult = overlaps ? HITRESULT_HIT : HITRESULT_OUTSIDE;
  return S_OK;
}
HRESULT OleControl::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) { return E_NOTIMPL; }

// ---- IDataObject: controls offer no data formats

HRESULT OleControl::GetData(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
HRESULT OleControl::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
HRESULT OleControl::QueryGetData(FORMATETC*) { return E_NOTIMPL; }
HRESULT OleControl::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) { return E_NOTIMPL; }
HRESULT OleControl::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }
HRESULT OleControl::EnumFormatEtc(DWORD, IEnumFORMATETC** formats) {
  if (formats) *formats = nullptr;
  return E_NOTIMPL;
}
HRESULT OleControl::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD* connection) {
  if (connection) *connection = 0;
  return OLE_E_ADVISENOTSUPPORTED;
}
HRESULT OleControl::DUnadvise(DWORD) { return OLE_E_NOCONNECTION; }
HRESULT OleControl::EnumDAdvise(IEnumSTATDATA** advises) {
  if (advises) *advises = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

// ---- IQuickActivate

HRESULT OleControl::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (!container || !control) return E_POINTER;
  if (container->cbSize < sizeof(QACONTAINER) || control->cbSize < sizeof(QACONTROL)) return E_INVALIDARG;
  SetClientSite(container->pClientSite);
  if (container->pAdviseSink) {
    ComPtr<IAdviseSink> sink;
    container->pAdviseSink->QueryInterface(IAdviseSink::iid, sink.putVoid());
    if (sink) SetAdvise(DVASPECT_CONTENT, 0, sink.get());
  }
  control->dwMiscStatus = description_.miscStatus;
  control->dwViewStatus = description_.viewStatus;
  control->dwEventCookie = 0;
  control->dwPropNotifyCookie = 0;
  control->dwPointerActivationPolicy = 0;
  const InterfaceDescription* source = description_.classInfo.defaultSource;
  if (container->pUnkEventSink && source) {
    if (ConnectionPoint* point = connectionPoint(source->iid)) point->Advise(container->pUnkEventSink, &control->dwEventCookie);
  }
  return S_OK;
}

HRESULT OleControl::SetContentExtent(LPSIZEL size) { return SetExtent(DVASPECT_CONTENT, size); }
HRESULT OleControl::GetContentExtent(LPSIZEL size) { return GetExtent(DVASPECT_CONTENT, size); }

// ---- ISpecifyPropertyPages

HRESULT OleControl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  std::span<const CLSID> list = description_.propertyPages;
  if (list.empty()) return S_OK;
  auto* copy = static_cast<GUID*>(CoTaskMemAlloc(list.size() * sizeof(GUID)));
  if (!copy) return E_OUTOFMEMORY;
  std::copy(list.begin(), list.end(), copy);
  pages->cElems = static_cast<ULONG>(list.size());
  pages->pElems = copy;
  return S_OK;
}

// ---- ISupportErrorInfo

HRESULT OleControl::InterfaceSupportsErrorInfo(REFIID riid) {
  const InterfaceDescription* face = description_.classInfo.defaultInterface;
  return face && riid == face->iid ? S_OK : S_FALSE;
}

}  // namespace kvx::com
