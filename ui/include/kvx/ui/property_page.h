// The shared part of a property page shown with Qt widgets.
//
// A page class derives from PropertyPageObject<Page> and supplies:
//   buildPage(page, units)  creates its controls as children of `page`,
//                           placed in dialog units, and connects the
//                           signals of user changes to markChanged();
//   load(object)            fills the controls from the first object;
//   apply(object)           writes the controls to the first object.
// Only the first of the objects a frame hands over is read and written; a
// page holding none loads and applies nothing.
//
// What the shared part does: keeps the site and the objects; on Activate
// makes the page widget inside the widget tied to the parent window
// (kvx/ui/window_widget.h), builds it, loads it and leaves it hidden; on
// Show with SW_SHOW or SW_SHOWNORMAL loads it again and shows it, on
// SW_HIDE hides it; Move places it; Deactivate destroys it. Apply calls
// apply() and marks the page unchanged; an inactive page applies nothing. The dirty state is told to the site
// at each change: PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE, then
// PROPPAGESTATUS_CLEAN after an apply. Help is not offered (E_NOTIMPL);
// keys stay with the widgets (TranslateAccelerator gives S_FALSE). The page
// information carries the title and the size; no help file or document
// string (null).
//
// Pages live on the thread of the frame's widgets, like the widgets.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "kvx/com/class_factory.h"
#include "kvx/com/com_ptr.h"
#include "kvx/com/property_page.h"
#include "kvx/com/ref_count.h"
#include "kvx/platform/export.h"
#include "kvx/ui/dialog_units.h"

namespace kvx::ui {

class KVX_EXPORT PropertyPageBase : public com::IPropertyPage {
public:
  PropertyPageBase(const PropertyPageBase&) = delete;
  PropertyPageBase& operator=(const PropertyPageBase&) = delete;

  // ---- IPropertyPage
  com::HRESULT SetPageSite(com::IPropertyPageSite* site) override;
  com::HRESULT Activate(com::HWND parent, com::LPCRECT rect, com::BOOL modal) override;
  com::HRESULT Deactivate() override;
  com::HRESULT GetPageInfo(com::PROPPAGEINFO* info) override;
  com::HRESULT SetObjects(com::ULONG count, com::IUnknown** objects) override;
  com::HRESULT Show(com::UINT command) override;
  com::HRESULT Move(com::LPCRECT rect) override;
  com::HRESULT IsPageDirty() override;
  com::HRESULT Apply() override;
  com::HRESULT Help(com::LPCOLESTR helpDir) override;
  com::HRESULT TranslateAccelerator(com::MSG* message) override;

  // The page's widget while active; null otherwise.
  QWidget* pageWidget() const { return page_.data(); }

protected:
  // `size` in dialog units.
  PropertyPageBase(std::u16string title, int width, int height);
  virtual ~PropertyPageBase();

  virtual void buildPage(QWidget* page, const DialogUnits& units) = 0;
  virtual void load(com::IUnknown* object) = 0;
  virtual void apply(com::IUnknown* object) = 0;

  void markChanged() { setDirty(true); }
  void markUnchanged() { setDirty(false); }

private:
  void setDirty(bool dirty);
  void loadFirstObject();

  std::u16string title_;
  int width_;
  int height_;
  bool dirty_ = false;
  com::ComPtr<com::IPropertyPageSite> site_;
  std::vector<com::ComPtr<com::IUnknown>> objects_;
  QPointer<QWidget> page_;
};

// Reference counting, QueryInterface (IUnknown, IPropertyPage) and the
// server's module lock for one page class. Header-only, so the lock is the
// one of the server library that instantiates it.
template <class Page>
class PropertyPageObject : public PropertyPageBase, private com::ServerObjectLock {
public:
  com::HRESULT QueryInterface(com::REFIID riid, void** object) override {
    if (!object) return com::E_POINTER;
    *object = nullptr;
    if (riid != com::IUnknown::iid && riid != com::IPropertyPage::iid) return com::E_NOINTERFACE;
    AddRef();
    *object = static_cast<com::IPropertyPage*>(this);
    return com::S_OK;
  }
  com::ULONG AddRef() override { return refs_.add(); }
  com::ULONG Release() override {
    const com::ULONG left = refs_.release();
    if (left == 0) delete static_cast<Page*>(this);
    return left;
  }

protected:
  using PropertyPageBase::PropertyPageBase;
  ~PropertyPageObject() override = default;

private:
  com::RefCount refs_;
};

}  // namespace kvx::ui
