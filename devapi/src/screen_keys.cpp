/*
 * Stateless translations between Qt keys, the screen's key codes and virtual-key codes. The key
 * handler turns a press on a control into a code with controlKeyCode and reports it to the screen;
 * flagsAccept then decides from the item's flags whether such a code ends a wait.
 */
#include "screen_keys.h"

#include <Qt>
#include <array>
#include <utility>

#include "kvx/devapi/screen.h"

namespace kvx::devapi::screen {

namespace {

std::optional<uint32_t> functionKeyCode(int qtKey) {
  // Relies on the kKeyF codes being consecutive, as Qt's are: F3 gives kKeyF1 + 2, while F11 gives
  // nothing.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F10) return kKeyF1 + static_cast<uint32_t>(qtKey - Qt::Key_F1);
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> controlKeyCode(int qtKey, bool shift, ItemKind kind) {
  switch (qtKey) {
    case Qt::Key_Tab: return shift ? kKeyShiftTab : kKeyTab;
    // Qt usually reports Shift+Tab as Key_Backtab, so both forms must lead to the same code.
    case Qt::Key_Backtab: return kKeyShiftTab;
    case Qt::Key_Return:
    // Return is the main key and Enter the keypad's. In a field the code ends a wait only with
    // kFlagEnterEnds; elsewhere it becomes kKeySelect, which flagsAccept takes whatever the flags.
    case Qt::Key_Enter: return kind == ItemKind::Field ? kKeyEnter : kKeySelect;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Down: return kKeyDown;
    default: return functionKeyCode(qtKey);
  }
}

uint32_t keyReaderCode(int qtKey) {
  if (qtKey == Qt::Key_Up) return kKeyUp;
  if (qtKey == Qt::Key_Down) return kKeyDown;
  return functionKeyCode(qtKey).value_or(kKeyOrdinary);
}

bool flagsAccept(uint32_t flags, uint32_t code) {
  switch (code) {
    case kKeySelect:
    case kKeyOrdinary: return true;
    case kKeyFieldFull: return (flags & kFlagFullEnds) != 0;
    case kKeyTab:
    case kKeyShiftTab: return (flags & kFlagTabEnds) != 0;
    case kKeyEscape: return (flags & kFlagEscapeEnds) != 0;
    case kKeyUp:
    case kKeyDown: return (flags & kFlagUpDownEnd) != 0;
    case kKeyData: return (flags & kFlagDataEnds) != 0;
    case kKeyEnter: return (flags & kFlagEnterEnds) != 0;
    // Any code not listed above and outside F1-F10 is refused, whatever the flags.
    default: return code >= kKeyF1 && code <= kKeyF10 && (flags & kFlagFunctionKeysEnd) != 0;
  }
}

uint32_t virtualKeyCode(int qtKey) {
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
    return static_cast<uint32_t>(qtKey);  // Qt uses the ASCII code, as the device does
  }
  // F5 gives 0x70 + 4 = 0x74. The range runs to F24, so F11 has a virtual-key code although it has
  // no screen key code.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + static_cast<uint32_t>(qtKey - Qt::Key_F1);
  // The size matches the number of entries; raise it when adding one, or the initializer won't
  // compile.
  static constexpr std::array<std::pair<int, uint32_t>, 56> kTable{{
      {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09}, {Qt::Key_Backtab, 0x09}, {Qt::Key_Return, 0x0D},
      {Qt::Key_Enter, 0x0D}, {Qt::Key_Shift, 0x10}, {Qt::Key_Control, 0x11}, {Qt::Key_Alt, 0x12},
      {Qt::Key_Pause, 0x13}, {Qt::Key_CapsLock, 0x14}, {Qt::Key_Escape, 0x1B}, {Qt::Key_Space, 0x20},
      {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23}, {Qt::Key_Home, 0x24},
      {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26}, {Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28},
      {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E},
      // Shifted digits: their digit key.
      {Qt::Key_ParenRight, '0'}, {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'},
      {Qt::Key_Dollar, '4'}, {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},
      {Qt::Key_Asterisk, '8'}, {Qt::Key_ParenLeft, '9'},
      // Punctuation keys, unshifted and shifted.
      {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA}, {Qt::Key_Equal, 0xBB}, {Qt::Key_Plus, 0xBB},
      {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC}, {Qt::Key_Minus, 0xBD}, {Qt::Key_Underscore, 0xBD},
      {Qt::Key_Period, 0xBE}, {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Question, 0xBF},
      {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
      {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC}, {Qt::Key_BracketRight, 0xDD},
      {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteDbl, 0xDE},
      {Qt::Key_Meta, 0x5B}, {Qt::Key_Menu, 0x5D},
  }};
  for (const auto& [key, code] : kTable) {
    if (key == qtKey) return code;
  }
  return 0;
}

}  // namespace kvx::devapi::screen
