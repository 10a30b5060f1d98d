// FormatSymbols: the five symbol settings of a picture format object,
// edited through its IPicFmt.
//
// Loading fills the fields in the order overflow, currency, thousands, mask
// escape, decimal, and stops at the first setting it cannot read. Applying
// goes through the fields in the same order: an empty field is skipped, a
// refused setting ends the apply. The object keeps only the first character
// of the four one-character settings.
#pragma once

#include <QLineEdit>
#include <array>

#include "kvx/fmtengine/pic_fmt_interface.h"
#include "kvx/ui/property_page.h"

namespace kvx::fmtengine {

class FormatSymbols final : public ui::PropertyPageObject<FormatSymbols> {
public:
  FormatSymbols();

protected:
  void buildPage(QWidget* page, const ui::DialogUnits& units) override;
  void load(com::IUnknown* object) override;
  void apply(com::IUnknown* object) override;

private:

  struct Field {
    QLineEdit* edit = nullptr;
    HRESULT (IPicFmt::*get)(BSTR*) = nullptr;
    HRESULT (IPicFmt::*put)(BSTR) = nullptr;
  };
  // In load and apply order.
  std::array<Field, 5> fields_{};
};

}  // namespace kvx::fmtengine
