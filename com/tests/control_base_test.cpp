// The control base on its own: the hooks a control with a window or a look
// receives, the dirty flag and view notifications, class information.
#include <gtest/gtest.h>

#include "host_site.h"
#include "kvx/com/control_base.h"
#include "kvx/com/dispatch_binding.h"
#include "kvx/platform/message_queue.h"
#include "kvx/platform/window.h"

namespace kvx::com::test {
namespace {

// The gauge's own interface, with one property. The protected destructor stops callers from
// deleting an object through it.
struct IGauge : IDispatch {
  static constexpr IID iid{0x51C0A001, 0x1F2E, 0x4D3C, {0xB4, 0xA5, 0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B}};
  virtual HRESULT get_Level(LONG* level) = 0;
  virtual HRESULT put_Level(LONG level) = 0;

protected:
  ~IGauge() = default;
};

// Reader and writer share DISPID 1, which makes them one property; the flags of an Invoke decide
// between them. The same number appears in the property map and in propertyChanged.
constexpr MemberDescription kGaugeMembers[] = {
    dispGet<&IGauge::get_Level>(1, u"Level"),
    dispPut<&IGauge::put_Level>(1, u"Level", {u"newVal"}),
};
constexpr InterfaceDescription kGaugeInterface{IGauge::iid, u"IGauge", kGaugeMembers};
constexpr ClassDescription kGaugeClass{
    {0x51C0A002, 0x1F2E, 0x4D3C, {0xB4, 0xA5, 0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B}}, u"Gauge", &kGaugeInterface,
    nullptr};
constexpr PropertyMapEntry kGaugeProperties[] = {{u"Level", 1, VT_I4}};
// The 500 by 250 extent is the starting size that the dirty flag test sets again to show that
// nothing changes.
const ControlDescription kGauge{kGaugeClass, OLEMISC_INSIDEOUT, VIEWSTATUS_OPAQUE, kGaugeProperties, {},
                                SIZEL{500, 250}, true};

// Stores what each hook receives in public fields, so the tests can compare it with what the host
// supplied. It creates no window and paints nothing.
class Gauge final : public ControlBase<Gauge, IGauge, kGaugeInterface> {
public:
  Gauge() : ControlBase(kGauge) {}
  HRESULT get_Level(LONG* level) override {
    *level = level_;
    return S_OK;
  }
  HRESULT put_Level(LONG level) override {
    // Stored before the notification, so a view that reads the level when told of the change gets
    // the new one. The notification also goes out when the value is the same as before.
    level_ = level;
    propertyChanged(1);
    return S_OK;
  }

  HWND activatedIn = nullptr;
  RECT activatedAt{};
  RECT movedTo{};
  int deactivations = 0;
  RECTL drawnInto{};
  HWND window = nullptr;

protected:
  HRESULT onInPlaceActivate(HWND parent, const RECT& position) override {
    activatedIn = parent;
    activatedAt = position;
    // A made-up handle, different from the host's 0x1000, so the test can tell whether GetWindow
    // returns the control's window or its parent.
    window = reinterpret_cast<HWND>(uintptr_t{0x2000});
    return S_OK;
  }
  void onInPlaceDeactivate() override {
    ++deactivations;
    // From here controlWindow returns null again.
    window = nullptr;
  }
  void onPositionChanged(const RECT& position) override { movedTo = position; }
  HWND controlWindow() const override { return window; }
  HRESULT onDraw(HDC, const RECTL& bounds) override {
    drawnInto = bounds;
    return S_OK;
  }

private:
  LONG level_ = 0;
};

// A control that shows itself: in-place activation gives it a child of the
// host's window.
const ControlDescription kWindowedGauge{kGaugeClass, OLEMISC_INSIDEOUT, VIEWSTATUS_OPAQUE, kGaugeProperties, {},
                                        SIZEL{500, 250}, false, true};
// Lies in the range for private messages, so pings does not count the ordinary messages a window
// gets when it is created or moved.
constexpr uint32_t kPing = platform::WM_USER + 1;

class WindowedGauge final : public ControlBase<WindowedGauge, IGauge, kGaugeInterface> {
public:
  WindowedGauge() : ControlBase(kWindowedGauge) {}
  HRESULT get_Level(LONG* level) override {
    *level = 0;
    return S_OK;
  }
  HRESULT put_Level(LONG) override { return S_OK; }
  int pings = 0;

protected:
  // An empty result means the message was not handled, which a plain LRESULT could not tell from
  // an answer of 0. The 7 must come back unchanged from sendMessage.
  std::optional<LRESULT> onControlMessage(uint32_t message, WPARAM, LPARAM) override {
    if (message != kPing) return std::nullopt;
    ++pings;
    return 7;
  }
};

// Counts view changes and ignores the other notifications.
class ViewSink final : public IAdviseSink {
public:
  KVX_COM_REFCOUNTED(ViewSink)
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid != IUnknown::iid && riid != IAdviseSink::iid) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IAdviseSink*>(this);
    return S_OK;
  }
  void OnDataChange(FORMATETC*, STGMEDIUM*) override {}
  void OnViewChange(DWORD, LONG) override { ++viewChanges; }
  void OnRename(IMoniker*) override {}
  void OnSave() override {}
  void OnClose() override {}
  int viewChanges = 0;

private:
  ~ViewSink() = default;
};

TEST(ControlBase, InPlaceActivationHandsTheSiteWindowAndPositionToTheControl) {
  ComPtr<Gauge> gauge(new Gauge());
  HWND hostWindow = reinterpret_cast<HWND>(uintptr_t{0x1000});
  ComPtr<HostSite> site(new HostSite(hostWindow, RECT{5, 6, 105, 56}));
  // Has to precede DoVerb: the parent window and the rectangle that reach the activation hook come
  // from this site.
  ASSERT_EQ(gauge->SetClientSite(site.get()), S_OK);
  ASSERT_EQ(gauge->DoVerb(OLEIVERB_PRIMARY, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(gauge->activatedIn, hostWindow);
  EXPECT_EQ(gauge->activatedAt.right, 105);
  EXPECT_TRUE(gauge->isUIActive());
  // The primary verb goes all the way to UI activation, and the site hears of the in-place step
  // before the UI step.
  EXPECT_EQ(site->calls, (std::vector<std::string>{"OnInPlaceActivate", "OnUIActivate", "ShowObject"}));

  HWND window = nullptr;
  ASSERT_EQ(static_cast<IOleInPlaceObject*>(gauge.get())->GetWindow(&window), S_OK);
  EXPECT_EQ(window, reinterpret_cast<HWND>(uintptr_t{0x2000}));
  RECT moved{1, 2, 3, 4};
  ASSERT_EQ(gauge->SetObjectRects(&moved, &moved), S_OK);
  EXPECT_EQ(gauge->movedTo.bottom, 4);

  site->calls.clear();
  ASSERT_EQ(gauge->InPlaceDeactivate(), S_OK);
  // The repeated call succeeds without doing anything: the hook has run once and the site gets one
  // pair of notifications, with the UI step undone first.
  ASSERT_EQ(gauge->InPlaceDeactivate(), S_OK);
  EXPECT_EQ(gauge->deactivations, 1);
  EXPECT_EQ(site->calls, (std::vector<std::string>{"OnUIDeactivate", "OnInPlaceDeactivate"}));
  gauge->SetClientSite(nullptr);
}

TEST(ControlBase, AWindowedControlLivesInAChildOfTheHostWindow) {
  // A real window is needed here, since the control makes a child of it. Declared before the
  // gauge, it is destroyed after the test's reference to the gauge is gone. Its handler leaves all
  // messages unhandled.
  ControlWindow host;
  ASSERT_TRUE(host.create(nullptr, [](uint32_t, WPARAM, LPARAM) { return std::optional<LRESULT>(); }));
  ComPtr<WindowedGauge> gauge(new WindowedGauge());
  ComPtr<HostSite> site(new HostSite(host.handle(), RECT{0, 0, 80, 20}));
  ASSERT_EQ(gauge->SetClientSite(site.get()), S_OK);
  HWND window = nullptr;
  EXPECT_EQ(gauge->GetWindow(&window), E_FAIL) << "no window before activation";

  ASSERT_EQ(gauge->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  ASSERT_EQ(gauge->GetWindow(&window), S_OK);
  EXPECT_EQ(platform::getParent(window), host.handle());
  // A sent message is answered before the call returns, so the ping can be checked without running
  // a message loop.
  EXPECT_EQ(platform::sendMessage(window, kPing, 0, 0), 7);
  EXPECT_EQ(gauge->pings, 1);

  ASSERT_EQ(gauge->InPlaceDeactivate(), S_OK);
  // The variable still holds the old handle, which must no longer name a window after
  // deactivation.
  EXPECT_FALSE(platform::isWindow(window));
  gauge->SetClientSite(nullptr);
}

TEST(ControlBase, PropertyChangesMakeItDirtyAndTellTheView) {
  ComPtr<Gauge> gauge(new Gauge());
  ComPtr<ViewSink> view(new ViewSink());
  ASSERT_EQ(gauge->SetAdvise(DVASPECT_CONTENT, 0, view.get()), S_OK);
  EXPECT_EQ(gauge->IsDirty(), S_FALSE);
  // One property change has two effects: IsDirty goes from S_FALSE to S_OK and the view is told
  // once. InitNew then makes the control clean again.
  gauge->put_Level(4);
  EXPECT_EQ(gauge->IsDirty(), S_OK);
  EXPECT_EQ(view->viewChanges, 1);
  ASSERT_EQ(gauge->InitNew(), S_OK);
  EXPECT_EQ(gauge->IsDirty(), S_FALSE);
  SIZEL same{500, 250};
  gauge->SetExtent(DVASPECT_CONTENT, &same);
  EXPECT_EQ(gauge->IsDirty(), S_FALSE) << "the same extent changes nothing";
  SIZEL other{1, 1};
  // Refused because of its aspect. The same size is then accepted for the content, and being
  // different from 500 by 250 it sets the dirty flag.
  EXPECT_EQ(gauge->SetExtent(DVASPECT_ICON, &other), DV_E_DVASPECT);
  gauge->SetExtent(DVASPECT_CONTENT, &other);
  EXPECT_EQ(gauge->IsDirty(), S_OK);
  gauge->SetAdvise(0, 0, nullptr);
}

TEST(ControlBase, DrawingGoesToTheControlForItsContentOnly) {
  ComPtr<Gauge> gauge(new Gauge());
  RECTL bounds{0, 0, 40, 30};
  // Neither a device context nor a target device is passed: the hook ignores the first, and what
  // counts is that the bounds arrive unchanged.
  EXPECT_EQ(gauge->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(gauge->drawnInto.right, 40);
  EXPECT_EQ(gauge->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr, nullptr, 0),
            DV_E_DVASPECT);
  DWORD hit = 99;
  RECT box{0, 0, 10, 10};
  ASSERT_EQ(gauge->QueryHitPoint(DVASPECT_CONTENT, &box, POINT{5, 5}, 0, &hit), S_OK);
  EXPECT_EQ(hit, HITRESULT_HIT);
  // The right edge is outside the box: with 0 to 10, x = 5 is a hit and x = 10 is not.
  ASSERT_EQ(gauge->QueryHitPoint(DVASPECT_CONTENT, &box, POINT{10, 5}, 0, &hit), S_OK);
  EXPECT_EQ(hit, HITRESULT_OUTSIDE);
}

TEST(ControlBase, ClassInformationWithoutAnEventInterface) {
  ComPtr<Gauge> gauge(new Gauge());
  GUID guid{};
  // The kind of GUID is known but this class has no event interface to name; an unknown kind such
  // as 2 is a bad argument instead.
  EXPECT_EQ(gauge->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid), E_UNEXPECTED);
  EXPECT_EQ(gauge->GetGUID(2, &guid), E_INVALIDARG);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(gauge->GetClassInfo(info.put()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, kGaugeClass.clsid);
  // The one implemented interface is IGauge; an event interface would have been a second entry.
  EXPECT_EQ(attributes->cImplTypes, 1);
  // The attributes belong to the type information and must go back through it, not be freed by the
  // caller.
  info->ReleaseTypeAttr(attributes);

  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(gauge->EnumConnectionPoints(points.put()), S_OK);
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(points->Next(1, point.put(), nullptr), S_FALSE) << "a control without events has no points";
  EXPECT_EQ(gauge->FindConnectionPoint(IDispatch::iid, point.put()), CONNECT_E_NOCONNECTION);
}

TEST(ControlBase, ErrorInfoSupportWhenTheControlAsksForIt) {
  ComPtr<Gauge> gauge(new Gauge());
  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(gauge->QueryInterface(ISupportErrorInfo::iid, support.putVoid()), S_OK);
  // Support is claimed for the control's own interface and not for its base IDispatch.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IGauge::iid), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);

  // Returns the code it was given, so a method can publish an error and return it in one
  // statement.
  EXPECT_EQ(gauge->publishError(u"Level out of range", E_INVALIDARG), E_INVALIDARG);
  ComPtr<IErrorInfo> info;
  // Takes the error object left for this thread by publishError; reading it also removes it from
  // there.
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  Bstr source;
  info->GetSource(source.put());
  EXPECT_EQ(source.utf8(), kGaugeClass.clsid.toUtf8String()) << "an unregistered class is named by its CLSID";
}

}  // namespace
}  // namespace kvx::com::test
