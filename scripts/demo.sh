#!/usr/bin/env bash
# The main job on the built-in default device: builds the runtime, creates the
# default device instance (or reuses it), loads the default device registry
# into it, registers the device's reader engine and prints that registry.
#
# The instance is $KVX_HOME, else $XDG_STATE_HOME/kvx, else ~/.local/state/kvx.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
build="${KVX_DEMO_BUILD_DIR:-$top/build/demo}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVX_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target kvx kvx-regsvr kvxreader >/dev/null
kvx="$build/bin/kvx"

echo "Device instance: $("$kvx" home)"
"$kvx" reg import "$top/device/default-device.reg"
"$build/bin/kvx-regsvr" "$build/lib/libkvxreader.so"
"$kvx" reg export 'HKEY_LOCAL_MACHINE\Software\Velmora'
