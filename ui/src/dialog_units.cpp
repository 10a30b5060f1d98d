/*
 * Works out the base width and height of a font, from which dialog units are converted to pixels,
 * and supplies the font that dialogs use.
 */
#include "kvx/ui/dialog_units.h"

#include <QFontMetrics>

namespace kvx::ui {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The classic definition: the average width of the 52 Latin letters.
  static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Halves the width of 26 letter pairs, rounding to the nearest pixel: an advance of 338 gives
  // 13, then 14 / 2 = 7 for a true average of 6.5.
  baseWidth_ = (metrics.horizontalAdvance(kLetters) / 26 + 1) / 2;
  baseHeight_ = metrics.height();
  if (baseWidth_ <= 0) baseWidth_ = 6;
  if (baseHeight_ <= 0) baseHeight_ = 13;
}

QFont dialogFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace kvx::ui
