/*
 * Draws the demo's screen and shows its two changing parts, the history list and the status line.
 * Items land at the screen's one cursor, so each is drawn right after its own cursor move.
 * drawDemoScreen fills those two parts through showHistory and showStatus, which also work alone.
 */
#include "screen_demo_layout.h"

#include "kvx/devapi/screen.h"

namespace kvx::demo {

using namespace kvx::devapi::screen;

namespace {

void putAt(platform::HWND screen, Cell cell, const std::u16string& text, uint32_t style = 0) {
  (void)KVXSetCursorXY(screen, cell.column, cell.row);
  (void)KVXPuts(screen, text.c_str(), style);
}

// Texts of one length replace each other in place.
std::u16string padded(std::u16string_view text, size_t width) {
  // Cutting before filling gives exactly `width` characters: "Ready." at 48 gains 42 spaces.
  std::u16string line(text.substr(0, width));
  line.resize(width, u' ');
  return line;
}

}  // namespace

// Clearing comes first because only the first field call at a position creates the field and
// returns at once; a repeat would wait for a key.
void drawDemoScreen(platform::HWND screen, const std::u16string& source) {
  (void)KVXClearScreen(screen);
  // The padding carries the reversed bar across 52 columns.
  putAt(screen, {0, 0}, padded(u" KVX character screen", 52), kStyleReverse | kStyleBold);
  putAt(screen, {2, 1}, u"Input from: " + source, kStyleItalic);
  putAt(screen, {2, kInputField.row}, u"Input");
  (void)KVXSetCursorXY(screen, kInputField.column, kInputField.row);
  (void)KVXReceiveFieldEx(screen, 0, 0, 0, 0, fieldSizes(kInputMaxLength, kInputWidth), nullptr, nullptr);
  (void)KVXSetCursorXY(screen, kSendButton.column, kSendButton.row);
  (void)KVXButton(screen, u"Send", kFlagShowOnly);
  (void)KVXSetCursorXY(screen, kQuitButton.column, kQuitButton.row);
  (void)KVXButton(screen, u"Quit", kFlagShowOnly);
  putAt(screen, {2, kHistoryList.row}, u"Came in", kStyleUnderline);
  showHistory(screen, {});
  showStatus(screen, u"Ready.");
  putAt(screen, {2, 16}, u"Enter accept   Tab/Shift+Tab move   Up/Down list", 0);
  putAt(screen, {2, 17}, u"F1 clear list  Esc quit", 0);
}

std::vector<std::u16string> historyLines(const std::vector<std::u16string>& history) {
  std::vector<std::u16string> lines;
  for (const auto& line : history) lines.push_back(padded(line, kInputMaxLength));
  // An empty history still gives the list one line.
  if (lines.empty()) lines.push_back(padded(u"(nothing yet)", kInputMaxLength));
  return lines;
}

void showHistory(platform::HWND screen, const std::vector<std::u16string>& history) {
  const std::vector<std::u16string> lines = historyLines(history);
  // These pointers lead into `lines`, which must stay unchanged until KVXListBox returns; the null
  // entry ends the list.
  std::vector<const char16_t*> items;
  for (const auto& line : lines) items.push_back(line.c_str());
  items.push_back(nullptr);
  (void)KVXSetCursorXY(screen, kHistoryList.column, kHistoryList.row);
  (void)KVXListBox(screen, items.data(), kFlagShowOnly, kHistoryRows, nullptr);
}

void showStatus(platform::HWND screen, std::u16string_view status) {
  putAt(screen, kStatusLine, padded(status, kStatusWidth), kStyleBold);
}

}  // namespace kvx::demo
