// The demo's screen: a title, an input field with its label, the Send and
// Quit buttons, a list of what came in, a status line and the keys. Drawing
// it places every item without waiting on any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvx/platform/window_types.h"

namespace kvx::demo {

struct Cell {
  int32_t column;
  int32_t row;
};

inline constexpr Cell kInputField{11, 3};
inline constexpr Cell kSendButton{11, 5};
inline constexpr Cell kQuitButton{22, 5};
inline constexpr Cell kHistoryList{11, 7};
inline constexpr Cell kStatusLine{2, 14};
inline constexpr uint16_t kInputMaxLength = 40;
inline constexpr uint16_t kInputWidth = 28;
inline constexpr int32_t kHistoryRows = 5;
inline constexpr size_t kStatusWidth = 48;

// `source` names where input comes from ("keyboard", "tcp 10.0.0.7:9100").
void drawDemoScreen(platform::HWND screen, const std::u16string& source);
// The list's lines for what came in, newest first.
[[nodiscard]] std::vector<std::u16string> historyLines(const std::vector<std::u16string>& history);
// The list of what came in, shown without waiting.
void showHistory(platform::HWND screen, const std::vector<std::u16string>& history);
// Replaces the status line.
void showStatus(platform::HWND screen, std::u16string_view status);

}  // namespace kvx::demo
