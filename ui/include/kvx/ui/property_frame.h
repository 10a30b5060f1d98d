// The property frame: a tabbed dialog of the property pages of a set of
// objects, with OK, Cancel and Apply.
//
// PropertyFrame::create asks each object's ISpecifyPropertyPages for its
// pages and keeps those every object names, in the first object's order
// (an object without the interface names none). It creates each page by
// CLSID, gives it the frame's IPropertyPageSite and all the objects, and
// activates it in a tab titled from its page information, inside a window
// tied to the tab's widget (kvx/ui/window_widget.h). Apply is enabled while
// some page says it is dirty. OK applies the dirty pages and accepts;
// Apply applies them and stays; Cancel and closing apply nothing. Pages are
// shown (SW_SHOW) when their tab is selected and hidden when it is left.
// When the frame goes, each page is deactivated and given back its objects
// and site. Pages whose site outlives the frame find it closed: E_UNEXPECTED.
//
// runPropertyFrame is the modal form: it builds the frame and runs it, and
// returns S_OK once it was closed, whichever button closed it.
#pragma once

#include <QDialog>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kvx/com/com_ptr.h"
#include "kvx/com/property_page.h"
#include "kvx/platform/export.h"

class QPushButton;
class QTabWidget;

namespace kvx::ui {

class PageSite;

class KVX_EXPORT PropertyFrame : public QDialog {
public:
  // On failure (no object, a page that cannot be created or activated),
  // *frame stays empty. A set of objects with no page in common gives a
  // frame without tabs.
  [[nodiscard]] static com::HRESULT create(QWidget* parent, const std::u16string& caption,
                                           std::span<com::IUnknown* const> objects,
                                           std::unique_ptr<PropertyFrame>* frame);
  ~PropertyFrame() override;

  QTabWidget* tabs() const { return tabs_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* applyButton() const { return apply_; }
  size_t pageCount() const { return pages_.size(); }
  com::IPropertyPage* page(size_t index) const { return pages_.at(index).get(); }

  // Applies every dirty page; the first failure is returned, the pages
  // after it are still applied.
  com::HRESULT applyChanges();
  // A page's site reports a change of its state.
  void pageStatusChanged();

private:
  explicit PropertyFrame(QWidget* parent);
  com::HRESULT addPage(const com::CLSID& clsid, std::span<com::IUnknown* const> objects);
  void showTab(int index);

  QTabWidget* tabs_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
  std::vector<com::ComPtr<com::IPropertyPage>> pages_;
  std::vector<com::ComPtr<PageSite>> sites_;
  int shownTab_ = -1;
};

[[nodiscard]] KVX_EXPORT com::HRESULT runPropertyFrame(QWidget* parent, const std::u16string& caption,
                                                        std::span<com::IUnknown* const> objects);

// The pages every object in `objects` names, in the first object's order.
[[nodiscard]] KVX_EXPORT std::vector<com::CLSID> commonPropertyPages(std::span<com::IUnknown* const> objects);

}  // namespace kvx::ui
