#!/usr/bin/env bash
# Installs what is missing, builds everything with the address and undefined-behaviour
# sanitizers and runs every test. Build folder: build/test (override with KVX_BUILD_DIR).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
build="${KVX_BUILD_DIR:-$top/build/test}"
# Listing a test program's cases loads its libraries, and the event log sets
# itself up on load: keep that in a device instance of the build, never the
# user's own. Each test then makes an instance of its own.
export KVX_HOME="$build/test-instance"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVX_SANITIZE=ON
cmake --build "$build" -j2
cd "$build"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest -j2 --output-on-failure
