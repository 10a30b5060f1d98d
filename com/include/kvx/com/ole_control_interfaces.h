// The interfaces between a control and its container, with the standard
// identifiers and slot order, so that hosts written against them drive our
// controls. Which of them a control answers, and how, is control_base.h.
#pragma once

#include "kvx/com/connection_point.h"
#include "kvx/com/dispatch.h"
#include "kvx/com/ole_control_types.h"
#include "kvx/com/type_info.h"
#include "kvx/com/unknown.h"

namespace kvx::com {

// Declared ahead because the interfaces refer to each other: IOleInPlaceUIWindow takes an
// IOleInPlaceActiveObject, whose ResizeBorder takes an IOleInPlaceUIWindow. Names that get no
// definition further down stay incomplete in this header, which is enough to pass their pointers
// but not to call through them.
struct IStream;
struct IOleInPlaceActiveObject;
struct IOleClientSite;
struct IDataObject;
struct IAdviseSinkEx;
struct IStorage;
struct IPropertyBag;
struct IErrorLog;
struct IMoniker;
struct IOleContainer;
struct IDropTarget;
struct IEnumOLEVERB;
struct IEnumSTATDATA;
struct IEnumFORMATETC;
struct IPropertyNotifySink;
struct IFont;
struct IOleUndoManager;
struct IBindHost;
struct IOleControlSite;
struct IServiceProvider;

// ---- verbs, states and flags -------------------------------------------

inline constexpr LONG OLEIVERB_PRIMARY = 0;
// Predefined verbs are negative, which leaves the positive numbers to the object's own verbs; that
// is why DoVerb takes a signed LONG.
inline constexpr LONG OLEIVERB_SHOW = -1;
inline constexpr LONG OLEIVERB_OPEN = -2;
inline constexpr LONG OLEIVERB_HIDE = -3;
inline constexpr LONG OLEIVERB_UIACTIVATE = -4;
inline constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
inline constexpr LONG OLEIVERB_DISCARDUNDOSTATE = -6;
inline constexpr LONG OLEIVERB_PROPERTIES = -7;

// Alternatives for IOleObject::Close, not bits: the default of 0 saves a changed object without
// asking.
inline constexpr DWORD OLECLOSE_SAVEIFDIRTY = 0;
inline constexpr DWORD OLECLOSE_NOSAVE = 1;
inline constexpr DWORD OLECLOSE_PROMPTSAVE = 2;

// Bits, combined in the status that GetMiscStatus returns and QACONTROL carries. For example,
// INSIDEOUT, ACTIVATEWHENVISIBLE and SETCLIENTSITEFIRST together are 0x20180.
inline constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
inline constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
inline constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
inline constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
inline constexpr DWORD OLEMISC_INVISIBLEATRUNTIME = 0x400;
// Asks the container to call SetClientSite before it loads or initialises the object's state, so
// that the object can consult its site while loading.
inline constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

// Values of GetUserType's form argument. They are alternatives, so 3 is the application name and
// not FULL and SHORT together.
inline constexpr DWORD USERCLASSTYPE_FULL = 1;
inline constexpr DWORD USERCLASSTYPE_SHORT = 2;
inline constexpr DWORD USERCLASSTYPE_APPNAME = 3;

// Bits, unlike the hit results below: a view that is opaque with a solid background reports 0x3.
inline constexpr DWORD VIEWSTATUS_OPAQUE = 0x1;
inline constexpr DWORD VIEWSTATUS_SOLIDBKGND = 0x2;

// Written to *hitResult by QueryHitPoint and QueryHitRect. A miss is an answer and not a failure,
// so the HRESULT alone does not tell whether the point was hit.
inline constexpr DWORD HITRESULT_OUTSIDE = 0;
inline constexpr DWORD HITRESULT_TRANSPARENT = 1;
inline constexpr DWORD HITRESULT_CLOSE = 2;
inline constexpr DWORD HITRESULT_HIT = 3;

// Powers of two because a FORMATETC may offer several media at once: HGLOBAL or ISTREAM is 5. A
// STGMEDIUM names the single one actually used.
inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;

inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

// Success codes of the control interfaces.
inline constexpr HRESULT OLE_S_USEREG = hresult(0x00040000);
// From here down to E_PENDING bit 31 is set, so these are failures, unlike OLE_S_USEREG.
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = hresult(0x80040003);
inline constexpr HRESULT OLE_E_NOTINPLACEACTIVE = hresult(0x80040010);
inline constexpr HRESULT OLE_E_INVALIDRECT = hresult(0x8004000D);
inline constexpr HRESULT E_PENDING = hresult(0x8000000A);

// ---- structures ----------------------------------------------------------

struct FORMATETC {
  CLIPFORMAT cfFormat;
  // Null when the data does not depend on a particular output device.
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  // -1 asks for the whole of the content, which is the usual value; other values select a piece of
  // it.
  LONG lindex;
  DWORD tymed;
};

// Data together with the rule for freeing it. When pUnkForRelease is null, whoever owns the medium
// frees it according to tymed; otherwise the owner calls Release on that pointer, and the provider
// keeps charge of the storage.
struct STGMEDIUM {
  DWORD tymed;
  // tymed selects the valid member: hGlobal for TYMED_HGLOBAL, pstm for TYMED_ISTREAM, pstg for
  // TYMED_ISTORAGE. Reading another one reinterprets a pointer of the wrong kind.
  union {
    void* hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  IUnknown* pUnkForRelease;
};

struct CONTROLINFO {
  // The structure's size in bytes, set by the caller before GetControlInfo. The other sized
  // structures here (cb, cbSize) follow the same convention, which lets the callee recognise the
  // layout it was given.
  ULONG cb;
  HACCEL hAccel;
  USHORT cAccel;
  DWORD dwFlags;
};

struct OLEINPLACEFRAMEINFO {
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  // The number of entries in haccel, not a size in bytes.
  UINT cAccelEntries;
};

struct DVEXTENTINFO {
  ULONG cb;
  DWORD dwExtentMode;
  SIZEL sizelProposed;
};

// A counted array of GUIDs; pElems comes from CoTaskMemAlloc and the
// receiver frees it.
struct CAUUID {
  ULONG cElems;
  GUID* pElems;
};

// What a container would otherwise hand over in a series of calls (SetClientSite, the advises, the
// ambient properties), gathered for one QuickActivate. The pointers are lent for the call: a
// control that keeps one must add its own reference. Field order and types are part of the binary
// contract.
struct QACONTAINER {
  ULONG cbSize;
  IOleClientSite* pClientSite;
  IAdviseSinkEx* pAdviseSink;
  IPropertyNotifySink* pPropertyNotifySink;
  // The container's event sink. The control connects it during QuickActivate and returns the
  // connection's cookie in QACONTROL::dwEventCookie; pPropertyNotifySink is paired with
  // dwPropNotifyCookie in the same way. The container needs these cookies to disconnect later.
  IUnknown* pUnkEventSink;
  DWORD dwAmbientFlags;
  OLE_COLOR colorFore;
  OLE_COLOR colorBack;
  IFont* pFont;
  IOleUndoManager* pUndoMgr;
  DWORD dwAppearance;
  LONG lcid;
  HPALETTE hpal;
  IBindHost* pBindHost;
  IOleControlSite* pOleControlSite;
  IServiceProvider* pServiceProvider;
};

// The control's half of the exchange: the container provides the structure with cbSize set, and
// the control fills in the rest.
struct QACONTROL {
  ULONG cbSize;
  DWORD dwMiscStatus;
  DWORD dwViewStatus;
  DWORD dwEventCookie;
  DWORD dwPropNotifyCookie;
  DWORD dwPointerActivationPolicy;
};

// ---- the container side --------------------------------------------------

struct IAdviseSink : IUnknown {
  static constexpr IID iid{0x0000010F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // Declaration order is vtable order in all these interfaces, so inserting, removing or
  // reordering a method breaks hosts that are already compiled. The methods here return void: they
  // are notifications, and a sink cannot report a failure to the sender.
  virtual void OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual void OnViewChange(DWORD aspect, LONG index) = 0;
  virtual void OnRename(IMoniker* moniker) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;

protected:
  // Protected, so deleting through an interface pointer does not compile and lifetime stays with
  // AddRef and Release. It is also not virtual, because a virtual destructor would add entries to
  // the vtable and shift the slots of derived interfaces.
  ~IAdviseSink() = default;
};

struct IAdviseSinkEx : IAdviseSink {
  // Hides the inherited iid. Without its own, IAdviseSinkEx::iid would quietly mean IAdviseSink,
  // and a query could yield an object that lacks the extra slot. Every derived interface here
  // redeclares iid for this reason.
  static constexpr IID iid{0x3AF24290, 0x0C96, 0x11CE, {0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8}};
  virtual void OnViewStatusChange(DWORD viewStatus) = 0;

protected:
  ~IAdviseSinkEx() = default;
};

struct IOleClientSite : IUnknown {
  static constexpr IID iid{0x00000118, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
  // On success the caller owns a reference to the returned container and must release it; the same
  // holds for the other interface pointers returned through a double pointer.
  virtual HRESULT GetContainer(IOleContainer** container) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;

protected:
  ~IOleClientSite() = default;
};

// Base of both container-side and control-side interfaces. A class that inherits two of them, say
// IOleInPlaceObject and IOleInPlaceActiveObject, contains two IOleWindow subobjects: one GetWindow
// overrides both, but a cast to IOleWindow must go through a chosen branch.
struct IOleWindow : IUnknown {
  static constexpr IID iid{0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;

protected:
  ~IOleWindow() = default;
};

struct IOleInPlaceUIWindow : IOleWindow {
  static constexpr IID iid{0x00000115, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT GetBorder(LPRECT border) = 0;
  virtual HRESULT RequestBorderSpace(LPCRECT widths) = 0;
  virtual HRESULT SetBorderSpace(LPCRECT widths) = 0;
  // A null object tells the window that nothing is active any more, so a deactivating control
  // should clear itself here before it goes away.
  virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) = 0;

protected:
  ~IOleInPlaceUIWindow() = default;
};

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  static constexpr IID iid{0x00000116, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // Menu merging runs in order: InsertMenus lets the container add its groups to the shared menu,
  // SetMenu installs it, and RemoveMenus takes the container's groups out again before the menu is
  // destroyed.
  virtual HRESULT InsertMenus(HMENU shared, void* widths) = 0;
  virtual HRESULT SetMenu(HMENU shared, void* descriptor, HWND activeObject) = 0;
  virtual HRESULT RemoveMenus(HMENU shared) = 0;
  virtual HRESULT SetStatusText(LPCOLESTR text) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT TranslateAccelerator(LPMSG message, WORD id) = 0;

protected:
  ~IOleInPlaceFrame() = default;
};

struct IOleInPlaceSite : IOleWindow {
  static constexpr IID iid{0x00000119, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // S_FALSE refuses activation, yet SUCCEEDED accepts it, so compare with S_OK. Activation then
  // goes through OnInPlaceActivate and later OnUIActivate; leaving runs the other way,
  // OnUIDeactivate before OnInPlaceDeactivate.
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  // The caller releases both returned interfaces. *document may be null when the document window
  // is the frame window itself, so test it before use.
  virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                   LPRECT clip, OLEINPLACEFRAMEINFO* frameInfo) = 0;
  virtual HRESULT Scroll(SIZE extent) = 0;
  virtual HRESULT OnUIDeactivate(BOOL undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  // A request from the control to be moved or resized. The container answers by calling
  // SetObjectRects, possibly before this call returns, so the control must be ready for that
  // reentry.
  virtual HRESULT OnPosRectChange(LPCRECT position) = 0;

protected:
  ~IOleInPlaceSite() = default;
};

// ---- the control side ----------------------------------------------------

struct IOleObject : IUnknown {
  static constexpr IID iid{0x00000112, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // The object keeps a reference to the site, and the site usually holds the object, so the
  // container passes null at shutdown to break the cycle.
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
  virtual HRESULT SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) = 0;
  virtual HRESULT Close(DWORD saveOption) = 0;
  virtual HRESULT SetMoniker(DWORD which, IMoniker* moniker) = 0;
  virtual HRESULT GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) = 0;
  virtual HRESULT InitFromData(struct IDataObject* data, BOOL creation, DWORD reserved) = 0;
  virtual HRESULT GetClipboardData(DWORD reserved, struct IDataObject** data) = 0;
  virtual HRESULT DoVerb(LONG verb, LPMSG message, IOleClientSite* activeSite, LONG index, HWND parent,
                         LPCRECT position) = 0;
  virtual HRESULT EnumVerbs(IEnumOLEVERB** verbs) = 0;
  virtual HRESULT Update() = 0;
  virtual HRESULT IsUpToDate() = 0;
  virtual HRESULT GetUserClassID(CLSID* clsid) = 0;
  // The string is allocated with the task allocator and the caller frees it with CoTaskMemFree.
  virtual HRESULT GetUserType(DWORD form, LPOLESTR* userType) = 0;
  // Sizes are in units of 0.01 mm, not pixels: one inch is 2540, so 96 pixels at 96 dpi are passed
  // as 2540.
  virtual HRESULT SetExtent(DWORD aspect, SIZEL* size) = 0;
  virtual HRESULT GetExtent(DWORD aspect, SIZEL* size) = 0;
  // Several sinks can be registered at once; *connection identifies this one and is what Unadvise
  // needs.
  virtual HRESULT Advise(IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IEnumSTATDATA** advises) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
  virtual HRESULT SetColorScheme(LOGPALETTE* palette) = 0;

protected:
  ~IOleObject() = default;
};

struct IOleControl : IUnknown {
  static constexpr IID iid{0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT GetControlInfo(CONTROLINFO* info) = 0;
  virtual HRESULT OnMnemonic(MSG* message) = 0;
  // DISPID_UNKNOWN means that several ambient properties may have changed, so the control should
  // read again each one it uses.
  virtual HRESULT OnAmbientPropertyChange(DISPID dispid) = 0;
  // Calls nest: events stay frozen until each TRUE has been matched by a FALSE, so an
  // implementation needs a counter and not a flag.
  virtual HRESULT FreezeEvents(BOOL freeze) = 0;

protected:
  ~IOleControl() = default;
};

struct IOleInPlaceObject : IOleWindow {
  static constexpr IID iid{0x00000113, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // Also has to end UI activation if the object is UI active; UIDeactivate alone leaves it active
  // in place.
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  // Both rectangles are in pixels, in the client coordinates of the containing window, unlike the
  // 0.01 mm sizes of SetExtent. The visible part is the intersection of the two.
  virtual HRESULT SetObjectRects(LPCRECT position, LPCRECT clip) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;

protected:
  ~IOleInPlaceObject() = default;
};

struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
  static constexpr IID iid{0x1C2056CC, 0x5EF4, 0x101B, {0x8B, 0xC8, 0x00, 0xAA, 0x00, 0x3E, 0x3B, 0x29}};
  // A control without a window gets its input here from the container. S_FALSE means the message
  // was not handled and the container should apply default processing; *result counts only when it
  // was handled.
  virtual HRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
  virtual HRESULT GetDropTarget(IDropTarget** target) = 0;

protected:
  ~IOleInPlaceObjectWindowless() = default;
};

struct IOleInPlaceActiveObject : IOleWindow {
  static constexpr IID iid{0x00000117, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // S_OK means the keystroke was consumed and S_FALSE that the host should go on processing it, so
  // a plain SUCCEEDED test would swallow every key.
  virtual HRESULT TranslateAccelerator(LPMSG message) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;

protected:
  ~IOleInPlaceActiveObject() = default;
};

using ContinueCallback = BOOL (*)(uintptr_t);

struct IViewObject : IUnknown {
  static constexpr IID iid{0x0000010D, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // keepGoing may be null. When given, it is called from time to time during a long drawing with
  // keepGoingArgument, and a FALSE from it stops the drawing with E_ABORT.
  virtual HRESULT Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDevice,
                       HDC draw, LPCRECTL bounds, LPCRECTL windowBounds, ContinueCallback keepGoing,
                       uintptr_t keepGoingArgument) = 0;
  virtual HRESULT GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target,
                              HDC targetDevice, LOGPALETTE** colors) = 0;
  // *freeze receives a key that must be handed to Unfreeze; until then, drawing shows the frozen
  // picture.
  virtual HRESULT Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) = 0;
  virtual HRESULT Unfreeze(DWORD freeze) = 0;
  // There is no cookie because the view holds one sink at a time: a new sink replaces the old one,
  // and null removes it.
  virtual HRESULT SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) = 0;
  virtual HRESULT GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) = 0;

protected:
  ~IViewObject() = default;
};

struct IViewObject2 : IViewObject {
  static constexpr IID iid{0x00000127, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // Shares its name with IOleObject::GetExtent but takes different parameters, so a class that
  // implements both interfaces has to override both.
  virtual HRESULT GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target, LPSIZEL size) = 0;

protected:
  ~IViewObject2() = default;
};

// Extends IViewObject2 by single inheritance, so the slots of the two older interfaces come first
// and one pointer can answer queries for any of the three.
struct IViewObjectEx : IViewObject2 {
  static constexpr IID iid{0x3AF24292, 0x0C96, 0x11CE, {0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8}};
  virtual HRESULT GetRect(DWORD aspect, LPRECTL rect) = 0;
  virtual HRESULT GetViewStatus(DWORD* status) = 0;
  virtual HRESULT QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG closeHint,
                                DWORD* hitResult) = 0;
  virtual HRESULT QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG closeHint,
                               DWORD* hitResult) = 0;
  virtual HRESULT GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target, HDC targetDevice,
                                   DVEXTENTINFO* extentInfo, LPSIZEL size) = 0;

protected:
  ~IViewObjectEx() = default;
};

struct IDataObject : IUnknown {
  static constexpr IID iid{0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  // Here the caller supplies the medium and the object writes into it, whereas GetData has the
  // object supply a medium that the caller then releases.
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  // With release TRUE a successful call passes ownership of the medium to the object; with FALSE,
  // or on failure, the caller still has to free it.
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
  virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** advises) = 0;

protected:
  ~IDataObject() = default;
};

struct IQuickActivate : IUnknown {
  static constexpr IID iid{0xCF51ED10, 0x62FE, 0x11CF, {0xBF, 0x86, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0x36}};
  virtual HRESULT QuickActivate(QACONTAINER* container, QACONTROL* control) = 0;
  virtual HRESULT SetContentExtent(LPSIZEL size) = 0;
  virtual HRESULT GetContentExtent(LPSIZEL size) = 0;

protected:
  ~IQuickActivate() = default;
};

struct ISpecifyPropertyPages : IUnknown {
  static constexpr IID iid{0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  // The caller provides the structure; the array inside it is allocated by the control.
  virtual HRESULT GetPages(CAUUID* pages) = 0;

protected:
  ~ISpecifyPropertyPages() = default;
};

// Common base of the three persistence interfaces below. A class that implements more than one has
// several IPersist subobjects, so QueryInterface must pick one of them and keep returning it.
struct IPersist : IUnknown {
  static constexpr IID iid{0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT GetClassID(CLSID* clsid) = 0;

protected:
  ~IPersist() = default;
};

struct IPersistStreamInit : IPersist {
  static constexpr IID iid{0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
  // S_OK when changed since the last save, S_FALSE otherwise.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
  // Called in place of Load for a new object that has no saved state; an object gets one or the
  // other, not both.
  virtual HRESULT InitNew() = 0;

protected:
  ~IPersistStreamInit() = default;
};

struct IPersistStorage : IPersist {
  static constexpr IID iid{0x0000010A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IStorage* storage) = 0;
  virtual HRESULT Load(IStorage* storage) = 0;
  // After Save the object must not write to its storage until SaveCompleted arrives. sameAsLoad
  // tells whether the target is the storage it was loaded from.
  virtual HRESULT Save(IStorage* storage, BOOL sameAsLoad) = 0;
  virtual HRESULT SaveCompleted(IStorage* storage) = 0;
  // The object must release every storage and stream it holds; SaveCompleted later gives it a
  // storage to go on with.
  virtual HRESULT HandsOffStorage() = 0;

protected:
  ~IPersistStorage() = default;
};

struct IPersistPropertyBag : IPersist {
  static constexpr IID iid{0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
  virtual HRESULT InitNew() = 0;
  // errorLog may be null, in which case there is nowhere to report individual properties that
  // could not be read.
  virtual HRESULT Load(IPropertyBag* bag, IErrorLog* errorLog) = 0;
  // With saveAll FALSE the control may leave out properties that still have their default values.
  virtual HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) = 0;

protected:
  ~IPersistPropertyBag() = default;
};

// These are references to the iid members, so the conventional IID_ names and the static members
// cannot drift apart: each identifier is written out once.
inline constexpr const IID& IID_IOleClientSite = IOleClientSite::iid;
inline constexpr const IID& IID_IOleInPlaceSite = IOleInPlaceSite::iid;
inline constexpr const IID& IID_IOleObject = IOleObject::iid;
inline constexpr const IID& IID_IOleControl = IOleControl::iid;
inline constexpr const IID& IID_IOleWindow = IOleWindow::iid;
inline constexpr const IID& IID_IOleInPlaceObject = IOleInPlaceObject::iid;
inline constexpr const IID& IID_IOleInPlaceObjectWindowless = IOleInPlaceObjectWindowless::iid;
inline constexpr const IID& IID_IOleInPlaceActiveObject = IOleInPlaceActiveObject::iid;
inline constexpr const IID& IID_IViewObject = IViewObject::iid;
inline constexpr const IID& IID_IViewObject2 = IViewObject2::iid;
inline constexpr const IID& IID_IViewObjectEx = IViewObjectEx::iid;
inline constexpr const IID& IID_IDataObject = IDataObject::iid;
inline constexpr const IID& IID_IQuickActivate = IQuickActivate::iid;
inline constexpr const IID& IID_ISpecifyPropertyPages = ISpecifyPropertyPages::iid;
inline constexpr const IID& IID_IPersist = IPersist::iid;
inline constexpr const IID& IID_IPersistStreamInit = IPersistStreamInit::iid;
inline constexpr const IID& IID_IPersistStorage = IPersistStorage::iid;
inline constexpr const IID& IID_IPersistPropertyBag = IPersistPropertyBag::iid;
inline constexpr const IID& IID_IAdviseSink = IAdviseSink::iid;

}  // namespace kvx::com
