/*
 * Styles the character screen with Qt style sheets, fonts and a validator. One sheet on the main
 * window reaches the controls inside it, and a label's own sheet overrides that for reverse video.
 * Styled fonts are changed copies of one base font, and letter case is kept by rewriting a field's
 * text rather than refusing it.
 */
#include "screen_look.h"

#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <QWidget>

#include "kvx/devapi/screen.h"

namespace kvx::devapi::screen {

namespace {

// In both sheets %1 is this colour and %2 is kInk; reverse video swaps their roles.
constexpr char kPaper[] = "#f4f4ee";
constexpr char kInk[] = "#1b1b1b";

// Every control is one row of cells high: no padding, thin borders.
const QString kStyleSheet = QStringLiteral(
    "QWidget#screenCanvas { background: %1; }"
    "QLabel { color: %2; background: transparent; padding: 0px; margin: 0px; }"
    "QLineEdit { color: %2; background: #dfe4ea; border: none; border-bottom: 1px solid #7a8696;"
    "  padding: 0px; margin: 0px; selection-background-color: #2d5a8c; }"
    "QLineEdit:focus { background: #fff6cf; border-bottom: 1px solid #2d5a8c; }"
    "QLineEdit:read-only { background: %1; }"
    "QPushButton { color: %2; background: #e2e2dc; border: 1px solid #6b6b66; padding: 0px; margin: 0px; }"
    "QPushButton:focus { background: #cfdcec; border: 1px solid #2d5a8c; }"
    "QPushButton:pressed { background: #b9c9de; }"
    "QListWidget { color: %2; background: #ffffff; border: 1px solid #6b6b66; padding: 0px; outline: none; }"
    "QListWidget:focus { border: 1px solid #2d5a8c; }"
    "QListWidget::item { padding: 0px; margin: 0px; border: none; }"
    "QListWidget::item:selected { background: #2d5a8c; color: #ffffff; }");

class CaseValidator : public QValidator {
public:
  CaseValidator(FieldCase fieldCase, QObject* parent) : QValidator(parent), case_(fieldCase) {}

  State validate(QString& input, int&) const override {
    // Changes the text in place and then accepts it: with Upper, "ab1" becomes "AB1".
    input = case_ == FieldCase::Upper ? input.toUpper() : input.toLower();
    return Acceptable;
  }

private:
  FieldCase case_;
};

}  // namespace

void applyScreenLook(QWidget& window) {
  window.setStyleSheet(kStyleSheet.arg(QLatin1String(kPaper), QLatin1String(kInk)));
}

QFont screenFont(const QString& face, int height) {
  QFont font;
  if (!face.isEmpty()) font.setFamily(face);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // Zero or a negative height takes the default.
  font.setPixelSize(height > 0 ? height : kDefaultFontHeight);
  font.setWeight(QFont::Normal);
  return font;
}

QFont screenStyleFont(const QFont& base, uint32_t style) {
  QFont font(base);
  font.setBold((style & kStyleBold) != 0);
  font.setItalic((style & kStyleItalic) != 0);
  font.setUnderline((style & kStyleUnderline) != 0);
  return font;
}

void applyTextStyle(QLabel& label, uint32_t style) {
  if ((style & kStyleReverse) != 0) {
    label.setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; }")
                            .arg(QLatin1String(kPaper), QLatin1String(kInk)));
  } else {
    // A label that puts() reuses may still be reversed; dropping its own sheet brings back the
    // window's colours.
    label.setStyleSheet(QString());
  }
}

void setFieldCase(QLineEdit& field, FieldCase fieldCase) {
  const QValidator* old = field.validator();
  field.setValidator(fieldCase == FieldCase::Any ? nullptr : new CaseValidator(fieldCase, &field));
  // setValidator doesn't delete the validator it replaces. The old one goes only after the field
  // has let go of it, and may be null.
  delete old;
}

}  // namespace kvx::devapi::screen
