/*
 * Builds a property page of five labelled text fields and moves their texts to and from an
 * object's IPicFmt. The table kFields ties each field's layout to its getter and putter; buildPage
 * turns the rows into widgets and stores each edit box with its two accessors in fields_. load and
 * apply then just walk fields_, so they depend on buildPage having run.
 */
#include "format_symbols_page.h"

#include <QLabel>

#include "kvx/com/bstr.h"
#include "kvx/com/com_ptr.h"

namespace kvx::fmtengine {

using namespace kvx::com;

namespace {

struct FieldLayout {
  const char* name;
  int id;
  const char* label;
  // Both places are left, top, width and height in dialog units.
  int labelPlace[4];
  int fieldPlace[4];
  // Pointers to interface methods, called through the object's IPicFmt, so one loop serves all the
  // properties.
  HRESULT (IPicFmt::*get)(BSTR*);
  HRESULT (IPicFmt::*put)(BSTR);
};

// In the order the page loads and applies them.
const FieldLayout kFields[] = {
    {"overflowCharacter", 221, "Overflow Character:", {59, 68, 64, 8}, {131, 66, 60, 14},
     &IPicFmt::get_OverflowCharacter, &IPicFmt::put_OverflowCharacter},
    {"currencyString", 220, "Currency String:", {71, 48, 52, 8}, {130, 46, 61, 14}, &IPicFmt::get_CurrencyString,
     &IPicFmt::put_CurrencyString},
    {"thousandsCharacter", 219, "Thousands Character:", {52, 28, 71, 8}, {130, 26, 61, 14},
     &IPicFmt::get_SeparatorCharacter, &IPicFmt::put_SeparatorCharacter},
    {"maskEscapeCharacter", 222, "Mask Escape Character:", {43, 88, 80, 8}, {131, 86, 60, 14},
     &IPicFmt::get_MaskEscapeCharacter, &IPicFmt::put_MaskEscapeCharacter},
    {"decimalCharacter", 218, "Decimal Character:", {62, 9, 61, 8}, {130, 6, 61, 14},
     &IPicFmt::get_DecimalCharacter, &IPicFmt::put_DecimalCharacter},
};

}  // namespace

FormatSymbols::FormatSymbols() : PropertyPageObject(u"Format Symbols", 271, 105) {}

void FormatSymbols::buildPage(QWidget* page, const ui::DialogUnits& units) {
  // The loop is bounded by fields_ but reads kFields by the same index, so both need the same
  // length; a new table row also needs a larger fields_.
  for (size_t i = 0; i < fields_.size(); ++i) {
    const FieldLayout& layout = kFields[i];
    auto* label = new QLabel(QString::fromUtf8(layout.label), page);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(units.rect(layout.labelPlace[0], layout.labelPlace[1], layout.labelPlace[2],
                                  layout.labelPlace[3]));
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QString::fromUtf8(layout.name));
    edit->setProperty("controlId", layout.id);
    edit->setGeometry(units.rect(layout.fieldPlace[0], layout.fieldPlace[1], layout.fieldPlace[2],
                                 layout.fieldPlace[3]));
    label->setBuddy(edit);
    QObject::connect(edit, &QLineEdit::textEdited, page, [this] { markChanged(); });
    fields_[i] = Field{edit, layout.get, layout.put};
  }
}

void FormatSymbols::load(IUnknown* object) {
  ComPtr<IPicFmt> format;
  if (FAILED(object->QueryInterface(IPicFmt::iid, format.putVoid()))) return;
  for (const Field& field : fields_) {
    Bstr text;
    // The first getter that fails ends the load: fields before it show new texts, those after it
    // keep what they had.
    if (FAILED((format.get()->*field.get)(text.put()))) return;
    field.edit->setText(QString::fromUtf16(text.view().data(), static_cast<qsizetype>(text.view().size())));
  }
}

void FormatSymbols::apply(IUnknown* object) {
  ComPtr<IPicFmt> format;
  if (FAILED(object->QueryInterface(IPicFmt::iid, format.putVoid()))) return;
  for (const Field& field : fields_) {
    const QString text = field.edit->text();
    // An empty field means "leave unchanged": clearing Currency String and applying keeps the
    // object's present currency.
    if (text.isEmpty()) continue;
    Bstr value(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
    if (!value.get()) return;
    // Stops at the first value refused; the properties put before it stay changed. A refused
    // Currency String, for example, comes after Overflow Character was already set.
    if (FAILED((format.get()->*field.put)(value.get()))) return;
  }
}

}  // namespace kvx::fmtengine
