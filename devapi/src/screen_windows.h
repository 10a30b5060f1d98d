// The window classes of the screen: "ZaredIda" for the main window and one
// for fields, the notification windows of their connections' receives.
// Both belong to the UI thread; the field class hands the input message to
// the current screen.
#pragma once

#include <string_view>

namespace kvx::devapi::screen {

inline constexpr std::u16string_view kMainWindowClass = u"ZaredIda";
inline constexpr std::u16string_view kMainWindowTitle = u"ZaredIda";
inline constexpr std::u16string_view kFieldWindowClass = u"ZaredIdaField";

// Registers both classes once per process.
void registerScreenWindowClasses();

}  // namespace kvx::devapi::screen
