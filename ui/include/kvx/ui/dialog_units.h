// Dialog units: the layout unit of dialog templates, a quarter of the
// average character width across and an eighth of the character height
// down, measured in the font the dialog uses. Pages laid out in them keep
// their proportions whatever font the system has.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include "kvx/platform/export.h"

namespace kvx::ui {

class KVX_EXPORT DialogUnits {
public:
  explicit DialogUnits(const QFont& font);
  int x(int units) const { return (units * baseWidth_ + 2) / 4; }
  int y(int units) const { return (units * baseHeight_ + 4) / 8; }
  QRect rect(int left, int top, int width, int height) const { return QRect(x(left), y(top), x(width), y(height)); }
  QSize size(int width, int height) const { return QSize(x(width), y(height)); }

private:
  int baseWidth_;
  int baseHeight_;
};

// The font dialogs of the device were designed in: 8-point "MS Sans Serif",
// or the closest sans-serif font the system has.
KVX_EXPORT QFont dialogFont();

}  // namespace kvx::ui
