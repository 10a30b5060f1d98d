// A widget as the container of one control activated in place.
#include "kvx/ui/control_host.h"

#include <QWidget>

#include "kvx/com/ref_count.h"
#include "kvx/platform/window.h"
#include "kvx/ui/window_widget.h"

namespace kvx::ui {

using namespace kvx::com;

namespace {

// Names the class of the windows made for widgets that have none yet. A widget tied earlier keeps
// the window it has, whatever that window's class.
constexpr std::u16string_view kHostClass = u"kvx.ui.controlhost";

// Every message gets the default handling: the window is there to be the parent of the control's
// window, and the widget's tie subclasses it for what the tie needs.
platform::LRESULT hostProc(HWND window, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
  return platform::defWindowProc(window, message, wParam, lParam);
}

// Registered once per process; a second registration of the same class is
// refused and harmless.
bool ensureHostClass() {
  // The initialiser runs on the first call and its result is kept, so a failed registration is not
  // tried again and later hosts get false too.
  static const bool registered = [] {
    platform::WNDCLASS windowClass;
    windowClass.lpfnWndProc = &hostProc;
    windowClass.lpszClassName = kHostClass;
    uint32_t error = 0;
    return platform::registerClass(windowClass, &error) != 0 || error == 1410;
  }();
  return registered;
}

}  // namespace

// The client site and in-place site of the hosted control: the host's
// window and the area the control was given.
class ControlHost::Site final : public IOleClientSite, public IOleInPlaceSite {
public:
  Site(HWND window, RECT area) : window_(window), area_(area) {}

  ULONG AddRef() override { return refs_.add(); }
  ULONG Release() override {
    // The count is copied before the delete, since refs_ goes with the object.
    const ULONG left = refs_.release();
    if (left == 0) delete this;
    return left;
  }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown is answered through the IOleClientSite base each time, because COM callers compare
    // IUnknown pointers to tell whether two interfaces belong to one object.
    if (riid == IUnknown::iid || riid == IOleClientSite::iid)
      *object = static_cast<IOleClientSite*>(this);
    else if (riid == IOleInPlaceSite::iid || riid == IOleWindow::iid)
      *object = static_cast<IOleInPlaceSite*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  // IOleClientSite: nothing is saved on the control's behalf, there is no
  // document around it.
  HRESULT SaveObject() override { return S_OK; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetContainer(IOleContainer** container) override {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, IOleInPlaceSite
  HRESULT GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = window_;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override { return S_OK; }
  HRESULT OnUIActivate() override { return S_OK; }
  // Null frame and document tell the control that there is no frame window to put menus or
  // toolbars in. Position and clip are the same rectangle, so the clip takes nothing from the
  // control's area.
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position, LPRECT clip,
                           OLEINPLACEFRAMEINFO*) override {
    if (!frame || !document || !position || !clip) return E_POINTER;
    *frame = nullptr;
    *document = nullptr;
    *position = area_;
    *clip = area_;
    return S_OK;
  }
  HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT OnInPlaceDeactivate() override { return S_OK; }
  HRESULT DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT DeactivateAndUndo() override { return E_NOTIMPL; }
  // The rectangle the control asks for is kept and handed out by the next GetWindowContext; null
  // leaves the area as it was.
  HRESULT OnPosRectChange(LPCRECT position) override {
    if (position) area_ = *position;
    return S_OK;
  }

private:
  ~Site() = default;

  RefCount refs_;
  HWND window_;
  RECT area_;
};

// On failure window_ stays null, which activate answers with E_UNEXPECTED. The window belongs to
// the tie and not to the host, so it outlives the host.
ControlHost::ControlHost(QWidget* widget) : widget_(widget) {
  if (!widget_ || !ensureHostClass()) return;
  // A widget shown by an earlier host keeps its window.
  window_ = windowForWidget(widget_);
  if (window_) return;
  window_ = platform::createWindowEx(0, kHostClass, u"", 0, nullptr, nullptr);
  if (window_ && !tieWindowToWidget(window_, widget_)) {
    platform::destroyWindow(window_);
    window_ = nullptr;
  }
}

ControlHost::~ControlHost() { (void)close(); }

HRESULT ControlHost::activate(IUnknown* control, const QRect& area) {
  if (!control) return E_POINTER;
  if (object_ || !window_ || !platform::isWindow(window_)) return E_UNEXPECTED;
  ComPtr<IOleObject> object;
  HRESULT hr = control->QueryInterface(IOleObject::iid, object.putVoid());
  if (FAILED(hr)) return hr;
  // QRect::right() is left + width - 1, while a RECT excludes its right and bottom edges, so these
  // are added up here: QRect(4, 5, 80, 20) gives {4, 5, 84, 25}.
  const RECT rect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
  ComPtr<Site> site(new Site(window_, rect));
  // Activation in place asks the site for its window and area, so the site has to be set before
  // the verb runs.
  hr = object->SetClientSite(site.get());
  if (FAILED(hr)) return hr;
  hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site.get(), 0, window_, &rect);
  if (FAILED(hr)) {
    object->SetClientSite(nullptr);
    return hr;
  }
  // Kept last, so that close and controlWindow see a control only once its activation has
  // succeeded.
  site_ = std::move(site);
  object_ = std::move(object);
  return S_OK;
}

// Deactivates first, while the control still has its site to notify, then closes it and takes the
// site back. The host lets go of the control even when Close fails, and returns that error;
// S_FALSE means there was nothing to close.
HRESULT ControlHost::close() {
  if (!object_) return S_FALSE;
  ComPtr<IOleInPlaceObject> inPlace;
  if (SUCCEEDED(object_->QueryInterface(IOleInPlaceObject::iid, inPlace.putVoid()))) inPlace->InPlaceDeactivate();
  const HRESULT hr = object_->Close(OLECLOSE_NOSAVE);
  object_->SetClientSite(nullptr);
  object_.reset();
  site_.reset();
  return hr;
}

// Asks the control on each call instead of keeping the handle, so the answer follows the control's
// present state; null when it has no in-place object or gives no window.
HWND ControlHost::controlWindow() const {
  if (!object_) return nullptr;
  ComPtr<IOleInPlaceObject> inPlace;
  HWND window = nullptr;
  if (FAILED(object_->QueryInterface(IOleInPlaceObject::iid, inPlace.putVoid()))) return nullptr;
  if (FAILED(inPlace->GetWindow(&window))) return nullptr;
  return window;
}

}  // namespace kvx::ui
