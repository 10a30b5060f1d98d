// A modal message box with an OK button, shown on the UI thread.
//
// showMessageBox blocks the calling thread until the box is closed and
// returns the box's result: kMessageBoxOk (1) when OK closed it (Esc and
// the window's close button count as OK), kMessageBoxDismissed if anything
// else closed it, and 0 when no box could be shown (no user interface in
// this build or process).
#pragma once

#include <cstdint>
#include <string_view>

namespace kvx::devapi {

inline constexpr int32_t kMessageBoxFailed = 0;
inline constexpr int32_t kMessageBoxOk = 1;
inline constexpr int32_t kMessageBoxDismissed = 2;

[[nodiscard]] int32_t showMessageBox(std::u16string_view caption, std::u16string_view text);

}  // namespace kvx::devapi
