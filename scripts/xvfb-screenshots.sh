#!/bin/sh
# Screenshots of the property pages and the character screen under a real X server (Xvfb), beside the
# offscreen ones the tests take, for a person to check the look.
#   scripts/xvfb-screenshots.sh [BUILD_DIR]     (default build/test)
# The pictures land in BUILD_DIR/screenshots, named after the platform.
set -eu
build=${1:-build/test}
export KVX_HOME="$build/test-instance"
# The X client libraries keep allocations to the end that the leak checker
# would report; they are not ours.
export ASAN_OPTIONS=detect_leaks=0
xvfb-run -a env QT_QPA_PLATFORM=xcb "$build/bin/picfmt_page_tests" \
  --gtest_filter='PropertyFrameTest.ShowsBothPagesOfTheObjects'
xvfb-run -a env QT_QPA_PLATFORM=xcb "$build/bin/devapi_screen_tests" \
  --gtest_filter='ScreenScreenshot.*'
ls "$build/screenshots"
