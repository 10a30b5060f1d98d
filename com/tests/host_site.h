// A container site for the activation tests: the client site and in-place
// site of one control, logging what the control asks of it.
#pragma once

#include <string>
#include <vector>

#include "kvx/com/ole_control_interfaces.h"
#include "kvx/com/ref_count.h"

namespace kvx::com::test {

// Lives on the heap under its reference count: the destructor is private, so neither a local
// variable nor an outside delete compiles, and the last Release destroys it.
class HostSite final : public IOleClientSite, public IOleInPlaceSite {
public:
  HostSite(HWND window, RECT position) : window_(window), position_(position) {}

  ULONG AddRef() override { return refs_.add(); }
  ULONG Release() override {
    // The count is copied to a local because refs_ is gone once the object has been deleted.
    ULONG left = refs_.release();
    if (left == 0) delete this;
    return left;
  }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Both bases derive from IUnknown, so a plain conversion would be ambiguous. IUnknown is
    // answered through IOleClientSite every time, which gives callers one stable address to
    // compare for identity.
    if (riid == IUnknown::iid || riid == IOleClientSite::iid)
      *object = static_cast<IOleClientSite*>(this);
    else if (riid == IOleInPlaceSite::iid || (riid == IOleWindow::iid))
      *object = static_cast<IOleInPlaceSite*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  // IOleClientSite
  HRESULT SaveObject() override { return note("SaveObject"); }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetContainer(IOleContainer** container) override {
    *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT ShowObject() override { return note("ShowObject"); }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, IOleInPlaceSite
  HRESULT GetWindow(HWND* window) override {
    *window = window_;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // S_FALSE, not an error code, is how a site declines in-place activation. Tests clear
  // allowInPlace to get that answer.
  HRESULT CanInPlaceActivate() override { return allowInPlace ? S_OK : S_FALSE; }
  HRESULT OnInPlaceActivate() override { return note("OnInPlaceActivate"); }
  HRESULT OnUIActivate() override { return note("OnUIActivate"); }
  // Offers neither a frame nor a document window, so both come back null. The clip rectangle
  // equals the position, so the control may draw over its whole area.
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position, LPRECT clip,
                           OLEINPLACEFRAMEINFO*) override {
    *frame = nullptr;
    *document = nullptr;
    *position = position_;
    *clip = position_;
    return S_OK;
  }
  HRESULT Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT OnUIDeactivate(BOOL) override { return note("OnUIDeactivate"); }
  HRESULT OnInPlaceDeactivate() override { return note("OnInPlaceDeactivate"); }
  HRESULT DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT OnPosRectChange(LPCRECT) override { return S_OK; }

  // Holds the notifications in the order they arrived. Only methods that go through note appear
  // here; queries such as GetWindow or CanInPlaceActivate leave no entry.
  std::vector<std::string> calls;
  bool allowInPlace = true;

private:
  ~HostSite() = default;
  HRESULT note(const char* call) {
    calls.emplace_back(call);
    return S_OK;
  }
  RefCount refs_;
  // The site only passes this handle on and never destroys the window, which has to outlive its
  // use by the control.
  HWND window_;
  RECT position_;
};

}  // namespace kvx::com::test
