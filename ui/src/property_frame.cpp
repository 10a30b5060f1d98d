/*
 * Shows the property pages that a set of objects has in common as the tabs of one dialog. The
 * frame creates each page, gives it a site and the objects, and activates it in a window tied to
 * its tab. A page reports changes through its site, upon which the frame asks its pages whether
 * they are dirty and sets the Apply button. Tabs, pages and sites are added in step, so one index
 * serves all three. When the frame ends it deactivates the pages first and then cuts the sites off
 * from itself.
 */
#include "kvx/ui/property_frame.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "kvx/com/ole_control_interfaces.h"
#include "kvx/com/ref_count.h"
#include "kvx/com/runtime.h"
#include "kvx/ui/window_widget.h"

namespace kvx::ui {

using namespace kvx::com;

// The frame as one page sees it. It outlives the frame when a page keeps a
// reference, so it holds the frame only until the frame closes it.
class PageSite final : public IPropertyPageSite {
public:
  explicit PageSite(PropertyFrame* frame) : frame_(frame) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IUnknown::iid && riid != IPropertyPageSite::iid) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IPropertyPageSite*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return refs_.add(); }
  ULONG Release() override {
    const ULONG left = refs_.release();
    if (left == 0) delete this;
    return left;
  }

  HRESULT OnStatusChange(DWORD) override {
    // A page that still holds its site after the frame has gone gets an error here instead of
    // reaching a destroyed frame.
    if (!frame_) return E_UNEXPECTED;
    frame_->pageStatusChanged();
    return S_OK;
  }
  HRESULT GetLocaleID(LCID* locale) override {
    if (!locale) return E_POINTER;
    *locale = 0x0409;  // the device's only user interface language
    return S_OK;
  }
  HRESULT GetPageContainer(IUnknown** container) override {
    if (container) *container = nullptr;
    return E_NOTIMPL;
  }
  HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

  void close() { frame_ = nullptr; }

private:
  ~PageSite() = default;
  PropertyFrame* frame_;
  RefCount refs_;
};

namespace {

// An object that is null, does not support ISpecifyPropertyPages or fails GetPages counts as
// having no pages, which leaves commonPropertyPages with nothing in common.
std::vector<CLSID> pagesOf(IUnknown* object) {
  std::vector<CLSID> pages;
  ComPtr<ISpecifyPropertyPages> specify;
  if (!object || FAILED(object->QueryInterface(ISpecifyPropertyPages::iid, specify.putVoid()))) return pages;
  CAUUID list{};
  if (FAILED(specify->GetPages(&list))) return pages;
  pages.assign(list.pElems, list.pElems + list.cElems);
  // GetPages allocates the array for its caller, who has to free it once the ids are copied.
  CoTaskMemFree(list.pElems);
  return pages;
}

}  // namespace

// Starts from the first object's pages and strikes out those that another object lacks, so the
// first object sets the order: {P, Q, R} and {R, P} give {P, R}.
std::vector<CLSID> commonPropertyPages(std::span<IUnknown* const> objects) {
  if (objects.empty()) return {};
  std::vector<CLSID> common = pagesOf(objects.front());
  for (IUnknown* object : objects.subspan(1)) {
    const std::vector<CLSID> pages = pagesOf(object);
    std::erase_if(common, [&](const CLSID& clsid) { return std::find(pages.begin(), pages.end(), clsid) == pages.end(); });
  }
  return common;
}

PropertyFrame::PropertyFrame(QWidget* parent) : QDialog(parent) {
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(QDialogButtonBox::Ok);
  cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
  apply_ = buttons->addButton(QDialogButtonBox::Apply);
  // Nothing has been changed yet; pageStatusChanged enables the button once a page is dirty.
  apply_->setEnabled(false);
  layout->addWidget(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] {
    (void)applyChanges();
    accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { (void)applyChanges(); });
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { showTab(index); });
}

// The pages give up their widgets, objects and site while the frame is still whole, since they may
// call the site during these steps. Closing the sites afterwards covers pages that others keep
// alive.
PropertyFrame::~PropertyFrame() {
  for (const ComPtr<IPropertyPage>& page : pages_) {
    page->Deactivate();
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
  }
  for (const ComPtr<PageSite>& site : sites_) site->close();
  // The pages may belong to a server the process can now let go.
  pages_.clear();
}

HRESULT PropertyFrame::create(QWidget* parent, const std::u16string& caption, std::span<IUnknown* const> objects,
                              std::unique_ptr<PropertyFrame>* frame) {
  if (!frame) return E_POINTER;
  frame->reset();
  if (objects.empty() || std::find(objects.begin(), objects.end(), nullptr) != objects.end()) return E_INVALIDARG;
  std::unique_ptr<PropertyFrame> made(new PropertyFrame(parent));
  made->setWindowTitle(QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())));
  // An early return destroys the half-built frame, whose destructor deactivates the pages added so
  // far; the caller's pointer stays null.
  for (const CLSID& clsid : commonPropertyPages(objects))
    if (HRESULT hr = made->addPage(clsid, objects); FAILED(hr)) return hr;
  // The signal for the first tab came while pages_ was still empty, so the page of the current tab
  // has to be shown here.
  made->showTab(made->tabs_->currentIndex());
  *frame = std::move(made);
  return S_OK;
}

HRESULT PropertyFrame::addPage(const CLSID& clsid, std::span<IUnknown* const> objects) {
  ComPtr<IPropertyPage> page;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::iid, page.putVoid());
  if (FAILED(hr)) return hr;
  ComPtr<PageSite> site(new PageSite(this));
  if (hr = page->SetPageSite(site.get()); FAILED(hr)) return hr;
  // SetObjects takes a pointer to non-const elements, which the span does not offer, hence the
  // copy.
  std::vector<IUnknown*> list(objects.begin(), objects.end());
  if (hr = page->SetObjects(static_cast<ULONG>(list.size()), list.data()); FAILED(hr)) return hr;
  PROPPAGEINFO info{};
  if (hr = page->GetPageInfo(&info); FAILED(hr)) return hr;
  const QString title = info.pszTitle ? QString::fromUtf16(info.pszTitle) : QString();
  // The strings passed to the caller with the page info; QString has its own copy of the title by
  // now, and CoTaskMemFree accepts null.
  for (LPOLESTR text : {info.pszTitle, info.pszDocString, info.pszHelpFile}) CoTaskMemFree(text);

  auto* tab = new QWidget();
  tab->setMinimumSize(info.size.cx, info.size.cy);
  tabs_->addTab(tab, title);
  platform::HWND window = createWindowForWidget(tab);
  if (!window) return E_FAIL;
  const RECT rect{0, 0, info.size.cx, info.size.cy};
  // Kept before activation, so that the frame's end deactivates the page
  // whatever happens next.
  pages_.push_back(page);
  sites_.push_back(site);
  if (hr = page->Activate(window, &rect, TRUE); FAILED(hr)) return hr;
  return S_OK;
}

// Hides the page shown before and shows the one at the index. The range checks matter: Qt reports
// index 0 when addPage adds the first tab, before its page is in pages_, and index -1 when there
// are no tabs.
void PropertyFrame::showTab(int index) {
  if (shownTab_ >= 0 && shownTab_ < int(pages_.size()) && shownTab_ != index) pages_[shownTab_]->Show(SW_HIDE);
  if (index >= 0 && index < int(pages_.size())) pages_[index]->Show(SW_SHOW);
  shownTab_ = index;
}

HRESULT PropertyFrame::applyChanges() {
  HRESULT first = S_OK;
  for (const ComPtr<IPropertyPage>& page : pages_) {
    // A clean page answers S_FALSE, which is also a success code, so the result is compared with
    // S_OK and not tested with SUCCEEDED.
    if (page->IsPageDirty() != S_OK) continue;
    const HRESULT hr = page->Apply();
    // A failure does not stop the later pages from being applied; the first one is what the caller
    // gets.
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  pageStatusChanged();
  return first;
}

void PropertyFrame::pageStatusChanged() {
  // Asks the pages anew instead of trusting the reported status, so one page becoming clean does
  // not disable Apply while another is still dirty.
  const bool dirty =
      std::any_of(pages_.begin(), pages_.end(), [](const ComPtr<IPropertyPage>& page) { return page->IsPageDirty() == S_OK; });
  apply_->setEnabled(dirty);
}

// The result tells whether the frame could be built, not which button closed it: cancelling gives
// S_OK as well.
HRESULT runPropertyFrame(QWidget* parent, const std::u16string& caption, std::span<IUnknown* const> objects) {
  std::unique_ptr<PropertyFrame> frame;
  if (HRESULT hr = PropertyFrame::create(parent, caption, objects, &frame); FAILED(hr)) return hr;
  frame->exec();
  return S_OK;
}

}  // namespace kvx::ui
