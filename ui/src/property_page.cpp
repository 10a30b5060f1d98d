/*
 * Implements the parts of a property page that concrete pages share, leaving them to build the
 * widgets and to move values to and from an object. The frame sets the site and objects, then
 * activates the page, which builds its widgets inside the widget tied to the parent window.
 * Several objects may be set, but values are loaded from and applied to the first one.
 */
#include "kvx/ui/property_page.h"

#include <cstring>

#include "kvx/com/runtime.h"
#include "kvx/ui/window_widget.h"

namespace kvx::ui {

using namespace kvx::com;

PropertyPageBase::PropertyPageBase(std::u16string title, int width, int height)
    : title_(std::move(title)), width_(width), height_(height) {}

PropertyPageBase::~PropertyPageBase() { delete page_.data(); }

HRESULT PropertyPageBase::SetPageSite(IPropertyPageSite* site) {
  site_ = ComPtr<IPropertyPageSite>(site);
  return S_OK;
}

// The parent must be a window tied to a widget, otherwise there is nothing to build in. The page
// stays hidden until Show, and page_ is set before Move and loadFirstObject because both need it.
HRESULT PropertyPageBase::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (page_) return E_UNEXPECTED;
  QWidget* host = widgetForWindow(parent);
  if (!host) return E_INVALIDARG;
  auto* page = new QWidget(host);
  page->setFont(dialogFont());
  page->hide();
  buildPage(page, DialogUnits(page->font()));
  page_ = page;
  if (rect) Move(rect);
  loadFirstObject();
  return S_OK;
}

// Deleting null does nothing, so a page that was not activated can be deactivated too.
HRESULT PropertyPageBase::Deactivate() {
  delete page_.data();
  return S_OK;
}

HRESULT PropertyPageBase::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  // Measured with the font that Activate gives the page, so that the reported size fits the
  // widgets built later.
  const DialogUnits units(dialogFont());
  info->cb = sizeof(PROPPAGEINFO);
  // The copy passes to the caller, who frees it with CoTaskMemFree.
  info->pszTitle = CoTaskMemStringCopy(title_);
  if (!info->pszTitle) return E_OUTOFMEMORY;
  info->size = SIZE{units.x(width_), units.y(height_)};
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

HRESULT PropertyPageBase::SetObjects(ULONG count, IUnknown** objects) {
  if (count > 0 && !objects) return E_POINTER;
  objects_.clear();
  for (ULONG i = 0; i < count; ++i) objects_.emplace_back(objects[i]);
  return S_OK;
}

HRESULT PropertyPageBase::Show(UINT command) {
  if (!page_) return E_UNEXPECTED;
  if (command == SW_HIDE) {
    page_->hide();
    return S_OK;
  }
  if (command == SW_SHOW || command == SW_SHOWNORMAL) loadFirstObject();
  page_->show();
  return S_OK;
}

HRESULT PropertyPageBase::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!page_) return E_UNEXPECTED;
  page_->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  return S_OK;
}

HRESULT PropertyPageBase::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT PropertyPageBase::Apply() {
  // Without its widgets (not yet activated, or deactivated) a page has
  // nothing to apply.
  if (!page_ || objects_.empty() || !objects_.front()) return S_OK;
  apply(objects_.front().get());
  markUnchanged();
  return S_OK;
}

HRESULT PropertyPageBase::Help(LPCOLESTR) { return E_NOTIMPL; }

HRESULT PropertyPageBase::TranslateAccelerator(MSG*) { return S_FALSE; }

void PropertyPageBase::setDirty(bool dirty) {
  // Stored before the site is told, because the frame answers OnStatusChange by calling
  // IsPageDirty straight back.
  dirty_ = dirty;
  if (site_) site_->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE : PROPPAGESTATUS_CLEAN);
}

void PropertyPageBase::loadFirstObject() {
  if (!page_ || objects_.empty() || !objects_.front()) return;
  load(objects_.front().get());
}

}  // namespace kvx::ui
