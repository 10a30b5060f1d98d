/*
 * Builds a property page from Qt widgets and carries its state to and from an object's IPicFmt.
 * buildPage creates the widgets and fills flagButtons_, which pairs buttons with PicFlags bits;
 * load walks that table to set the check marks and apply walks it to collect them again. Both use
 * the widget pointers unchecked, so buildPage has to run first. A user's click or edit only calls
 * markChanged; the object itself changes in apply.
 */
#include "format_edit_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "kvx/com/bstr.h"
#include "kvx/com/com_ptr.h"
#include "kvx/fmtengine/pic_fmt_interface.h"

namespace kvx::fmtengine {

using namespace kvx::com;

namespace {

constexpr uint32_t kLeftEntry = 0x10, kRightEntry = 0x20, kCentered = 0x40;
constexpr uint32_t kAlpha = 0x1, kNumeric = 0x2;
// Truncate and Trim have a bit for on and another for off, unlike the single-bit options. The off
// bits have no button: load ignores them and apply derives them from an unticked box.
constexpr uint32_t kTruncateOn = 0x100, kTruncateOff = 0x200, kTrimOn = 0x400, kTrimOff = 0x800;
constexpr uint32_t kNoPlusSign = 0x1000000, kPeriodAlias = 0x2000, kParenthesisAlias = 0x1000,
                   kDollarAlias = 0x20000, kCommaAlias = 0x4000, kPlusAlias = 0x8000, kMinusAlias = 0x10000;

// A position and size in dialog units, which units.rect turns into the widget's geometry. The
// member order matters because callers pass plain braces such as {21, 11, 46, 10}.
struct Place {
  int left, top, width, height;
};

// Button must be constructible from a text and a parent. The page becomes the parent and so
// deletes the button, which is why the raw pointers kept by this class are never deleted here.
template <class Button>
Button* addButton(QWidget* page, const ui::DialogUnits& units, int id, const char* name, const char* text,
                  Place place) {
  auto* button = new Button(QString::fromUtf8(text), page);
  button->setObjectName(QString::fromUtf8(name));
  button->setProperty("controlId", id);
  button->setGeometry(units.rect(place.left, place.top, place.width, place.height));
  return button;
}

}  // namespace

FormatEditPropPage::FormatEditPropPage() : PropertyPageObject(u"Format Properties", 271, 105) {}

void FormatEditPropPage::buildPage(QWidget* page, const ui::DialogUnits& units) {
  // Drops pointers from an earlier build, which would belong to another set of widgets;
  // radioGroups_ is appended to below and would otherwise keep its old groups.
  flagButtons_.clear();
  radioGroups_.clear();
  auto* orientation = new QGroupBox(QStringLiteral("Orientation"), page);
  orientation->setGeometry(units.rect(11, 0, 63, 55));
  auto* dataType = new QGroupBox(QStringLiteral("Data Type"), page);
  dataType->setGeometry(units.rect(11, 58, 63, 43));
  // The frames are siblings of the buttons, not their parents, so they go to the bottom of the
  // stacking order, where they can't cover the buttons or take their clicks.
  orientation->lower();
  dataType->lower();

  auto* left = addButton<QRadioButton>(page, units, 201, "leftEntry", "Left Entry", {21, 11, 46, 10});
  auto* right = addButton<QRadioButton>(page, units, 202, "rightEntry", "Right Entry", {21, 25, 51, 10});
  centered_ = addButton<QRadioButton>(page, units, 203, "centered", "Centered", {21, 39, 45, 10});
  auto* alpha = addButton<QRadioButton>(page, units, 204, "alpha", "Alpha", {21, 70, 34, 10});
  auto* numeric = addButton<QRadioButton>(page, units, 205, "numeric", "Numeric", {21, 83, 42, 10});
  // Each group is one set of automatic radio buttons: a click clears the
  // others of its group, hidden "Centered" included.
  for (const auto& members : {std::vector<QAbstractButton*>{left, right, centered_}, {alpha, numeric}}) {
    // Radio buttons with the same parent exclude one another by default. Without separate groups
    // all five would form one set, and clicking Alpha would clear Left Entry.
    auto* group = new QButtonGroup(page);
    for (QAbstractButton* b : members) group->addButton(b);
    radioGroups_.push_back(group);
  }

  auto* label = new QLabel(QStringLiteral("Picture Entry String:"), page);
  label->setGeometry(units.rect(83, 12, 63, 8));
  mask_ = new QLineEdit(page);
  mask_->setObjectName(QStringLiteral("pictureEntry"));
  mask_->setProperty("controlId", 206);
  mask_->setGeometry(units.rect(147, 11, 116, 14));
  label->setBuddy(mask_);

  readOnly_ = addButton<QCheckBox>(page, units, 207, "readOnly", "Read Only", {91, 44, 49, 10});
  auto* focusReset = addButton<QCheckBox>(page, units, 208, "focusReset", "Focus Reset", {91, 56, 56, 10});
  trim_ = addButton<QCheckBox>(page, units, 209, "trim", "Trim", {91, 68, 29, 10});
  truncate_ = addButton<QCheckBox>(page, units, 210, "truncate", "Truncate", {91, 80, 45, 10});
  auto* noPlus = addButton<QCheckBox>(page, units, 211, "noPlusSign", "No Plus Sign", {91, 92, 57, 10});
  auto* period = addButton<QCheckBox>(page, units, 212, "periodAlias", "Period Alias", {185, 33, 53, 10});
  auto* paren = addButton<QCheckBox>(page, units, 213, "parenthesisAlias", "Parenthesis Alias", {185, 45, 69, 10});
  auto* dollar = addButton<QCheckBox>(page, units, 214, "dollarSignAlias", "Dollar Sign Alias", {185, 57, 67, 10});
  auto* comma = addButton<QCheckBox>(page, units, 215, "commaAlias", "Comma Alias", {185, 68, 56, 10});
  auto* plus = addButton<QCheckBox>(page, units, 216, "plusSignAlias", "Plus Sign Alias", {185, 79, 62, 10});
  auto* minus = addButton<QCheckBox>(page, units, 217, "minusSignAlias", "Minus Sign Alias", {185, 92, 67, 10});
  centered_->hide();

  // apply builds PicFlags from zero, so a bit with no row here is lost on apply, apart from the
  // two off bits it adds itself. The Trim and Truncate rows serve load; apply skips them.
  flagButtons_ = {{left, kLeftEntry},   {right, kRightEntry},    {centered_, kCentered}, {alpha, kAlpha},
                  {numeric, kNumeric},  {trim_, kTrimOn},        {truncate_, kTruncateOn}, {noPlus, kNoPlusSign},
                  {period, kPeriodAlias}, {paren, kParenthesisAlias}, {dollar, kDollarAlias}, {comma, kCommaAlias},
                  {plus, kPlusAlias},   {minus, kMinusAlias}};

  // Every click of a button, and every edit of the mask by the user,
  // changes the page; loading does not.
  for (const FlagButton& flag : flagButtons_)
    QObject::connect(flag.button, &QAbstractButton::clicked, page, [this] { markChanged(); });
  // These two are not in flagButtons_, so they need their own connection. The cast gives both list
  // elements one type, without which the loop's braced list would not compile.
  for (QAbstractButton* b : {readOnly_, static_cast<QAbstractButton*>(focusReset)})
    QObject::connect(b, &QAbstractButton::clicked, page, [this] { markChanged(); });
  // textEdited, unlike textChanged, is not emitted by the setText call in load; likewise
  // setChecked does not emit clicked.
  QObject::connect(mask_, &QLineEdit::textEdited, page, [this] { markChanged(); });
}

// An object without IPicFmt leaves the page as it was. If only the flags can't be read, the new
// mask is shown beside the old check marks.
void FormatEditPropPage::load(IUnknown* object) {
  ComPtr<IPicFmt> format;
  if (FAILED(object->QueryInterface(IPicFmt::iid, format.putVoid()))) return;
  Bstr raw;
  if (SUCCEEDED(format->get_RawPicMask(raw.put()))) {
    mask_->setText(QString::fromUtf16(raw.view().data(), static_cast<qsizetype>(raw.view().size())));
    LONG flags = 0;
    if (SUCCEEDED(format->get_PicFlags(&flags))) {
      // Any combination of bits shows as it is, even two orientations or
      // no data type at all, which exclusive groups would not allow.
      for (QButtonGroup* group : radioGroups_) group->setExclusive(false);
      // Flags 0x412 tick Left Entry (0x10), Numeric (0x2) and Trim (0x400) and clear the other
      // listed buttons. An exclusive group would refuse to clear its checked button.
      for (const FlagButton& flag : flagButtons_) flag.button->setChecked((uint32_t(flags) & flag.bit) != 0);
      for (QButtonGroup* group : radioGroups_) group->setExclusive(true);
    }
  }
  centered_->hide();
}

void FormatEditPropPage::apply(IUnknown* object) {
  ComPtr<IPicFmt> format;
  if (FAILED(object->QueryInterface(IPicFmt::iid, format.putVoid()))) return;
  (void)readOnly_->isChecked();  // read, as the page always did, and not used
  // Kept in a named variable because utf16() points into this string's own buffer, which must live
  // until the Bstr is built.
  const QString text = mask_->text();
  Bstr mask(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
  // A null BSTR stands for an empty string by COM convention, so null is accepted for empty text.
  // For other text it means the string could not be made, and apply stops before changing the
  // object.
  if (!mask.get() && !text.isEmpty()) return;
  if (FAILED(format->put_PicMask(mask.get()))) return;
  uint32_t flags = 0;
  for (const FlagButton& flag : flagButtons_) {
    if (flag.button == trim_ || flag.button == truncate_) continue;
    if (flag.button->isChecked()) flags |= flag.bit;
  }
  // Exactly one bit of each pair is set. With Left Entry, Numeric and Trim ticked, the loop gives
  // 0x12, this line adds 0x200 and the next 0x400, so 0x612 is written.
  flags |= truncate_->isChecked() ? kTruncateOn : kTruncateOff;
  flags |= trim_->isChecked() ? kTrimOn : kTrimOff;
  (void)format->put_PicFlags(static_cast<LONG>(flags));
}

}  // namespace kvx::fmtengine
