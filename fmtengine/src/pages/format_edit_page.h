// FormatEditPropPage: the raw mask and the option flags of a picture
// format object, edited through its IPicFmt.
//
// Loading puts RawPicMask into the entry field and ticks each button whose
// bit is set in PicFlags (for Trim and Truncate the bit that turns them
// on); "Read Only" and "Focus Reset" have no setting behind them and are
// left as they are. "Centered" stays hidden but keeps its bit through load
// and apply until another orientation is clicked. Applying sets PicMask to
// the field's text and then, when that worked, PicFlags built from the
// buttons, always fixing Trim and Truncate one way or the other.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <vector>

#include "kvx/ui/property_page.h"

class QButtonGroup;

namespace kvx::fmtengine {

class FormatEditPropPage final : public ui::PropertyPageObject<FormatEditPropPage> {
public:
  FormatEditPropPage();

protected:
  void buildPage(QWidget* page, const ui::DialogUnits& units) override;
  void load(com::IUnknown* object) override;
  void apply(com::IUnknown* object) override;

private:

  struct FlagButton {
    QAbstractButton* button;
    uint32_t bit;
  };
  QLineEdit* mask_ = nullptr;
  QAbstractButton* readOnly_ = nullptr;
  QAbstractButton* centered_ = nullptr;
  QAbstractButton* trim_ = nullptr;
  QAbstractButton* truncate_ = nullptr;
  std::vector<QButtonGroup*> radioGroups_;
  // Buttons whose check state is one PicFlags bit, in load order.
  std::vector<FlagButton> flagButtons_;
};

}  // namespace kvx::fmtengine
