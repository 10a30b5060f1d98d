// Built without the user interface: the screen's exports are there and say
// plainly that there is no screen; no message box can be shown.
#include <gtest/gtest.h>

#include "kvx/devapi/screen.h"
#include "message_box.h"

namespace kvx::test {
namespace {

using namespace kvx::devapi::screen;

TEST(ScreenUnavailable, CreatesGiveNullAndEveryOtherCallNoScreen) {
  int instance = 1;
  EXPECT_EQ(KVXCreateScreen(&instance), nullptr);
  EXPECT_EQ(KVXCreateScreenEx(&instance, u"Courier New", 15), nullptr);
  int32_t column = 0;
  int32_t row = 0;
  uint32_t key = 0;
  char16_t buffer[4] = {};
  const char16_t* lines[] = {u"a", nullptr};
  EXPECT_EQ(KVXDestroyScreen(nullptr), kNoScreen);
  EXPECT_EQ(KVXClearScreen(nullptr), 0u);
  EXPECT_EQ(KVXSetCursorXY(nullptr, 1, 1), kNoScreen);
  EXPECT_EQ(KVXGetCursorXY(nullptr, &column, &row), kNoScreen);
  EXPECT_EQ(KVXPuts(nullptr, u"x", 0), kNoScreen);
  EXPECT_EQ(KVXButton(nullptr, u"x", 0), kNoScreen);
  EXPECT_EQ(KVXListBox(nullptr, lines, 0, 1, nullptr), kNoScreen);
  EXPECT_EQ(KVXReceiveField(nullptr, nullptr, 10, 0, 0, 3, nullptr, buffer), kNoScreen);
  EXPECT_EQ(KVXReceiveFieldEx(nullptr, 0, 10, 0, 0, 3, nullptr, buffer), kNoScreen);
  EXPECT_EQ(KVXGetch(nullptr, &key, 10), kNoScreen);
  EXPECT_EQ(devapi::showMessageBox(u"Error", u"text"), devapi::kMessageBoxFailed);
}

}  // namespace
}  // namespace kvx::test
