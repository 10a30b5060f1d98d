// The plumbing every control shares, so that a control class holds only its
// own logic.
//
//   class Sample final : public ControlBase<Sample, ISample, kSampleInterface> {
//   public:
//     Sample() : ControlBase(kSampleControl) { addConnectionPoint(kSampleEvents.iid); }
//     HRESULT put_Text(BSTR text) override { ...; propertyChanged(1); return S_OK; }
//     ...
//   };
//
// ControlBase answers, in QueryInterface: IUnknown, IDispatch and the
// control's dual interface, IConnectionPointContainer, IProvideClassInfo(2),
// IPersist, IPersistStreamInit, IPersistStorage, IPersistPropertyBag,
// IOleObject, IOleControl, IOleWindow, IOleInPlaceObject,
// IOleInPlaceObjectWindowless, IOleInPlaceActiveObject, IViewObject,
// IViewObject2, IViewObjectEx, IDataObject, IQuickActivate,
// ISpecifyPropertyPages, and ISupportErrorInfo when the description asks
// for it. A control adds interfaces through Derived::extraInterface(riid)
// (a non-virtual hook found by name; the default answers none).
//
// What the shared part does:
// - keeps the client site, activates in place into the window the
//   in-place site names (the onInPlaceActivate hook gets the parent window
//   and position; a control described with hasWindow gets a child window
//   of it there, whose messages reach onControlMessage), deactivates on
//   Close or InPlaceDeactivate;
// - keeps the extent (HIMETRIC) and reports the misc status and view status
//   of the description;
// - saves and loads the description's property map through the control's
//   own IDispatch to streams, storages ("Contents") and property bags; a
//   control with its own format overrides Load/Save;
// - tracks the dirty flag: propertyChanged() sets it and tells the view
//   sink, a save with clearDirty and every load or InitNew clear it;
// - lists the description's property pages;
// - holds each live object's lock on its server module.
// Everything else answers E_NOTIMPL (or the usual "not supported" code).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "kvx/com/class_factory.h"
#include "kvx/com/class_info.h"
#include "kvx/com/com_ptr.h"
#include "kvx/com/connection_point_impl.h"
#include "kvx/com/control_base_window.h"
#include "kvx/com/dispatch_impl.h"
#include "kvx/com/error_info.h"
#include "kvx/com/ole_control_interfaces.h"
#include "kvx/com/property_map.h"
#include "kvx/com/ref_count.h"
#include "kvx/platform/export.h"

namespace kvx::com {

struct ControlDescription {
  const ClassDescription& classInfo;  // CLSID, dual interface, default source
  DWORD miscStatus = 0;               // OLEMISC_ bits for DVASPECT_CONTENT
  DWORD viewStatus = 0;               // VIEWSTATUS_ bits
  PropertyMap properties{};           // saved after "_cx" and "_cy"
  std::span<const CLSID> propertyPages{};
  SIZEL initialExtent{2540, 2540};  // HIMETRIC: one inch square
  bool supportsErrorInfo = false;   // answer ISupportErrorInfo for the dual interface
  // In-place activation gives the control a child window of the host's
  // window (see OleControl::onControlMessage); without, the control is
  // windowless or invisible.
  bool hasWindow = false;
};

// Publishes error information for the calling thread, as a control does
// before failing a call: the interface's IID, the class's ProgID as source
// (its braced CLSID when it has none registered) and `description`.
// Returns `failure`, so that a member can `return publishError(...)`.
KVX_EXPORT HRESULT publishError(REFCLSID clsid, REFIID iid, std::u16string_view description, HRESULT failure);

// The control interfaces of ControlBase, apart from IUnknown. Not used on
// its own.
class KVX_EXPORT OleControl : public ConnectionPointContainerImpl,
                              public IProvideClassInfo2,
                              public IOleObject,
                              public IOleControl,
                              public IOleInPlaceObjectWindowless,
                              public IOleInPlaceActiveObject,
                              public IViewObjectEx,
                              public IDataObject,
                              public IQuickActivate,
                              public ISpecifyPropertyPages,
                              public IPersistStreamInit,
                              public IPersistStorage,
                              public IPersistPropertyBag,
                              public ISupportErrorInfo {
public:
  OleControl(const OleControl&) = delete;
  OleControl& operator=(const OleControl&) = delete;

  // ---- state a control reads and changes
  const ControlDescription& controlDescription() const { return description_; }
  bool isDirty() const { return dirty_; }
  void setDirty(bool dirty) { dirty_ = dirty; }
  // After a property changed: dirty, and the view sink is told to redraw.
  void propertyChanged(DISPID dispid);
  bool isInPlaceActive() const { return inPlaceActive_; }
  bool isUIActive() const { return uiActive_; }
  HWND parentWindow() const { return parentWindow_; }
  const RECT& position() const { return position_; }
  const SIZEL& extent() const { return extent_; }
  IOleClientSite* clientSite() const { return clientSite_.get(); }
  bool eventsFrozen() const { return freezeCount_ > 0; }
  // Fires an event of the default source interface (arguments in the
  // event's parameter order). The number of sinks called.
  size_t fire(DISPID dispid, std::span<const VARIANT> arguments);
  size_t fire(DISPID dispid, std::span<const Variant> arguments) { return fire(dispid, asVariants(arguments)); }
  // Error information naming this class and its dual interface.
  HRESULT publishError(std::u16string_view description, HRESULT failure) const;

  // ---- IProvideClassInfo2
  HRESULT GetClassInfo(ITypeInfo** info) override;
  HRESULT GetGUID(DWORD kind, GUID* guid) override;

  // ---- IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) override;
  HRESULT Close(DWORD saveOption) override;
  HRESULT SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT GetClipboardData(DWORD reserved, IDataObject** data) override;
  HRESULT DoVerb(LONG verb, LPMSG message, IOleClientSite* activeSite, LONG index, HWND parent,
                 LPCRECT position) override;
  HRESULT EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT Update() override;
  HRESULT IsUpToDate() override;
  HRESULT GetUserClassID(CLSID* clsid) override;
  HRESULT GetUserType(DWORD form, LPOLESTR* userType) override;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT Unadvise(DWORD connection) override;
  HRESULT EnumAdvise(IEnumSTATDATA** advises) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT SetColorScheme(LOGPALETTE* palette) override;

  // ---- IOleControl
  HRESULT GetControlInfo(CONTROLINFO* info) override;
  HRESULT OnMnemonic(MSG* message) override;
  HRESULT OnAmbientPropertyChange(DISPID dispid) override;
  HRESULT FreezeEvents(BOOL freeze) override;

  // ---- IOleWindow, IOleInPlaceObject(Windowless), IOleInPlaceActiveObject
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL enterMode) override;
  HRESULT InPlaceDeactivate() override;
  HRESULT UIDeactivate() override;
  HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT ReactivateAndUndo() override;
  HRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  HRESULT GetDropTarget(IDropTarget** target) override;
  HRESULT TranslateAccelerator(LPMSG message) override;
  HRESULT OnFrameWindowActivate(BOOL activate) override;
  HRESULT OnDocWindowActivate(BOOL activate) override;
  HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
  HRESULT EnableModeless(BOOL enable) override;

  // ---- IViewObject, IViewObject2, IViewObjectEx
  HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDevice, HDC draw,
               LPCRECTL bounds, LPCRECTL windowBounds, ContinueCallback keepGoing,
               uintptr_t keepGoingArgument) override;
  HRESULT GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDevice,
                      LOGPALETTE** colors) override;
  HRESULT Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
  HRESULT Unfreeze(DWORD freeze) override;
  HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  HRESULT GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target, LPSIZEL size) override;
  HRESULT GetRect(DWORD aspect, LPRECTL rect) override;
  HRESULT GetViewStatus(DWORD* status) override;
  HRESULT QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG closeHint, DWORD* hitResult) override;
  HRESULT QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG closeHint, DWORD* hitResult) override;
  HRESULT GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target, HDC targetDevice,
                           DVEXTENTINFO* extentInfo, LPSIZEL size) override;

  // ---- IDataObject
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
  HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
  HRESULT DUnadvise(DWORD connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** advises) override;

  // ---- IQuickActivate
  HRESULT QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT SetContentExtent(LPSIZEL size) override;
  HRESULT GetContentExtent(LPSIZEL size) override;

  // ---- ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pages) override;

  // ---- IPersist, IPersistStreamInit, IPersistStorage, IPersistPropertyBag
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT InitNew() override;
  HRESULT InitNew(IStorage* storage) override;
  HRESULT Load(IStorage* storage) override;
  HRESULT Save(IStorage* storage, BOOL sameAsLoad) override;
  HRESULT SaveCompleted(IStorage* storage) override;
  HRESULT HandsOffStorage() override;
  HRESULT Load(IPropertyBag* bag, IErrorLog* errorLog) override;
  HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;

  // ---- ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

protected:
  explicit OleControl(const ControlDescription& description);
  virtual ~OleControl();

  // The control's own dispatch interface, through which the property map
  // is saved and loaded.
  virtual IDispatch* controlDispatch() = 0;

  // ---- hooks for controls with a window or a look
  // In-place activation reached the point where the control shows itself
  // inside `parent` at `position` (container coordinates). By default a
  // control with `hasWindow` creates its child window of `parent` here.
  virtual HRESULT onInPlaceActivate(HWND parent, const RECT& position);
  // By default the child window goes.
  virtual void onInPlaceDeactivate();
  virtual void onPositionChanged(const RECT& position) { (void)position; }
  // The control's own window, if it has one (GetWindow fails without); by
  // default the child window while in-place active.
  virtual HWND controlWindow() const { return window_.handle(); }
  // A message for the child window; std::nullopt leaves it to the window
  // layer's default.
  virtual std::optional<LRESULT> onControlMessage(uint32_t message, WPARAM wParam, LPARAM lParam);
  virtual HRESULT onDraw(HDC context, const RECTL& bounds);
  // A message for a windowless control; S_FALSE when not handled.
  virtual HRESULT onWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual void onClientSiteChanged() {}
  // InitNew: the control starts from its defaults (it already holds them).
  virtual HRESULT onInitNew() { return S_OK; }

  // The activation step shared by DoVerb's verbs: in-place (and UI when
  // `uiActivate`) through the client site's IOleInPlaceSite.
  HRESULT activateInPlace(bool uiActivate, IOleClientSite* activeSite, HWND parent, LPCRECT position);

private:
  ControlExtent persistedExtent() const;
  void adoptExtent(const ControlExtent& extent);

  const ControlDescription& description_;
  ComPtr<IOleClientSite> clientSite_;
  ComPtr<IOleInPlaceSite> inPlaceSite_;
  ComPtr<IAdviseSink> viewSink_;
  DWORD viewAspects_ = 0;
  DWORD viewFlags_ = 0;
  bool inPlaceActive_ = false;
  bool uiActive_ = false;
  bool dirty_ = false;
  HWND parentWindow_ = nullptr;
  RECT position_{};
  SIZEL extent_;
  LONG freezeCount_ = 0;
  ControlWindow window_;
};

// ControlBase adds reference counting, QueryInterface and the module lock
// to OleControl for one control class.
template <class Derived, class Interface, const InterfaceDescription& Description>
class ControlBase : public DispatchImpl<Interface, Description>, public OleControl, private ServerObjectLock {
public:
  explicit ControlBase(const ControlDescription& description) : OleControl(description) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    void* found = lookUp(riid);
    if (!found) return E_NOINTERFACE;
    AddRef();
    *object = found;
    return S_OK;
  }
  ULONG AddRef() override { return refs_.add(); }
  ULONG Release() override {
    ULONG left = refs_.release();
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

  IUnknown* identity() { return static_cast<IDispatch*>(static_cast<Interface*>(this)); }

  // Hook: more interfaces of the control; null when none.
  void* extraInterface(REFIID) { return nullptr; }

protected:
  ~ControlBase() override = default;
  IDispatch* controlDispatch() override { return static_cast<Interface*>(this); }

private:
  void* lookUp(REFIID riid) {
    if (riid == IUnknown::iid || riid == IDispatch::iid || riid == Interface::iid) return identity();
    if (riid == IConnectionPointContainer::iid) return static_cast<IConnectionPointContainer*>(this);
    if (riid == IProvideClassInfo::iid || riid == IProvideClassInfo2::iid)
      return static_cast<IProvideClassInfo2*>(this);
    if (riid == IPersist::iid || riid == IPersistStreamInit::iid) return static_cast<IPersistStreamInit*>(this);
    if (riid == IPersistStorage::iid) return static_cast<IPersistStorage*>(this);
    if (riid == IPersistPropertyBag::iid) return static_cast<IPersistPropertyBag*>(this);
    if (riid == IOleObject::iid) return static_cast<IOleObject*>(this);
    if (riid == IOleControl::iid) return static_cast<IOleControl*>(this);
    if (riid == IOleWindow::iid || riid == IOleInPlaceObject::iid || riid == IOleInPlaceObjectWindowless::iid)
      return static_cast<IOleInPlaceObjectWindowless*>(this);
    if (riid == IOleInPlaceActiveObject::iid) return static_cast<IOleInPlaceActiveObject*>(this);
    if (riid == IViewObject::iid || riid == IViewObject2::iid || riid == IViewObjectEx::iid)
      return static_cast<IViewObjectEx*>(this);
    if (riid == IDataObject::iid) return static_cast<IDataObject*>(this);
    if (riid == IQuickActivate::iid) return static_cast<IQuickActivate*>(this);
    if (riid == ISpecifyPropertyPages::iid) return static_cast<ISpecifyPropertyPages*>(this);
    if (riid == ISupportErrorInfo::iid && controlDescription().supportsErrorInfo)
      return static_cast<ISupportErrorInfo*>(this);
    return static_cast<Derived*>(this)->extraInterface(riid);
  }

  RefCount refs_;
};

}  // namespace kvx::com
