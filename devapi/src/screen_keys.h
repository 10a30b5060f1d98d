// Keys of the character screen: which key code a key press stands for,
// which codes an item's flags accept, and the virtual-key code of a key.
#pragma once

#include <cstdint>
#include <optional>

namespace kvx::devapi::screen {

enum class ItemKind : uint32_t { Text = 1, Field = 2, Button = 3, List = 4, KeyReader = 5 };

// The code a control's key handler reports for a Qt key (Qt::Key) with
// Shift held or not: Tab, Shift+Tab, Enter (in a field or elsewhere), Esc,
// Up, Down and F1-F10; nothing for any other key.
[[nodiscard]] std::optional<uint32_t> controlKeyCode(int qtKey, bool shift, ItemKind kind);

// The code the key reader reports: Up, Down and F1-F10 their own, any
// other key kKeyOrdinary.
[[nodiscard]] uint32_t keyReaderCode(int qtKey);

// Whether a report of `code` ends a wait of an item with `flags`.
[[nodiscard]] bool flagsAccept(uint32_t flags, uint32_t code);

// The virtual-key code of the device's keyboard for a Qt key (US layout;
// shifted symbols give their unshifted key), 0 when it has none.
[[nodiscard]] uint32_t virtualKeyCode(int qtKey);

}  // namespace kvx::devapi::screen
