// How the character screen looks: colours of a light terminal, the cell
// font and its style variants, reverse-video texts, and fields that keep
// their text in one letter case.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <cstdint>

class QLabel;
class QLineEdit;
class QWidget;

namespace kvx::devapi::screen {

// The main window's size when it is made (the user may resize it).
inline const QSize kDefaultScreenSize{640, 400};

// Colours and control looks for the main window and everything in it.
void applyScreenLook(QWidget& window);

// The base font: `face` (any fixed-pitch face when empty or missing) at
// `height` pixels.
[[nodiscard]] QFont screenFont(const QString& face, int height);
// The font of a style value (bold, italic, underline bits) on the base
// font's face and size.
[[nodiscard]] QFont screenStyleFont(const QFont& base, uint32_t style);
// Reverse video (style bit 8) or the plain colours for a text.
void applyTextStyle(QLabel& label, uint32_t style);

enum class FieldCase { Any, Upper, Lower };
// Typed and pasted letters are turned into the case.
void setFieldCase(QLineEdit& field, FieldCase fieldCase);

}  // namespace kvx::devapi::screen
