#!/usr/bin/env bash
# The main job on the built-in default device: builds the runtime, creates the
# default device instance (or reuses it), loads the default device registry
# into it and registers the device's reader engine and message resources.
# Then it starts the device's services (SNMP agent, AgentX bridge, wedge
# sub-agent) on a free high port, asks the agent for sysDescr.0 and
# sysUpTime.0 through the runtime's own SNMP library, and follows one request
# through the device:
#
#   1. the default reader device gets a wedge preamble and postamble
#      (kvx wedge, through the device's agent);
#   2. an application opens a LABEL connection on it through the device API
#      (kvx connect label, waiting for one label);
#   3. a bar code picture is drawn and scanned (kvx scan --image): the reader
#      engine decodes it and hands it to the application's read;
#   4. the device API wraps the label in the preamble and postamble it reads
#      from the agent, and the application prints what it received.
#
# Then it stops the services and prints the device registry.
#
# The instance is $KVX_HOME, else $XDG_STATE_HOME/kvx, else ~/.local/state/kvx.
# KVX_DEMO_BUILD_DIR names another build directory (default build/demo); one
# that is already configured keeps its own settings.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
build="${KVX_DEMO_BUILD_DIR:-$top/build/demo}"
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" >/dev/null
else
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVX_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j2 --target kvx kvx-regsvr kvxreader kvxmsgres kvx-agentx-bridge kvx-wedge-agent barcode-picture >/dev/null
kvx="$build/bin/kvx"
work="$(mktemp -d)"

echo "Device instance: $("$kvx" home)"
"$kvx" reg import "$top/device/default-device.reg"
"$build/bin/kvx-regsvr" "$build/lib/libkvxreader.so" "$build/lib/libkvxmsgres.so"

# The agent's standard port 161 needs privileges: the demo's device runs on
# a free high port and gets the shipped setting back when it ends.
port="$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
"$kvx" reg set 'HKLM\Software\Velmora\SNMP' AgentPort REG_DWORD "$port"
application=""
restore() {
  [ -n "$application" ] && kill "$application" 2>/dev/null || true
  "$kvx" device stop >/dev/null || true
  "$kvx" reg set 'HKLM\Software\Velmora\SNMP' AgentPort REG_DWORD 161
  rm -rf "$work"
}
trap restore EXIT
"$kvx" device start
"$kvx" device status
"$kvx" snmp get "127.0.0.1:$port" public 1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.3.0

# The wedge sub-agent registers with the agent a moment after it starts.
echo
echo "Wedge of the default reader device: preamble 'PKG:', postamble '\\r' (CR)"
for attempt in $(seq 1 50); do
  "$kvx" wedge set default --preamble 'PKG:' --postamble '\r' 2>/dev/null && break
  [ "$attempt" -eq 50 ] && "$kvx" wedge set default --preamble 'PKG:' --postamble '\r'
  sleep 0.2
done
"$kvx" wedge show default

echo
echo "An application opens a LABEL connection on the default reader device and waits for one label"
"$kvx" connect label default --count 1 --timeout 60000 -o json >"$work/received.json" &
application=$!

picture="$work/parcel.png"
"$build/bin/barcode-picture" --format EAN-13 4006381333931 "$picture"
echo "Scanning the bar code picture (EAN-13 4006381333931)"
# Until the application has the device open, kvx scan finds nobody to give
# the label to (exit code 5): try again a moment later.
for attempt in $(seq 1 100); do
  status=0
  "$kvx" scan default --image "$picture" || status=$?
  [ "$status" -eq 0 ] && break
  if [ "$status" -ne 5 ] || [ "$attempt" -eq 100 ]; then exit "$status"; fi
  sleep 0.1
done
wait "$application"
application=""
echo "The application received:"
python3 - "$work/received.json" <<'EOF'
import json, sys
label = json.load(open(sys.argv[1]))
print(f"  text          {label['text']!r}")
print(f"  symbology     {label['symbology']} (code {label['symbologyCode']})")
print(f"  data type     {label['dataType']} (code {label['dataTypeCode']})")
print(f"  connection ID {label['connId']}")
EOF

"$kvx" device stop
trap - EXIT
restore
# The default device ships without wedge texts: the demo's go again.
for value in WedgePreamble WedgePostamble; do
  "$kvx" reg delete 'HKLM\Software\Velmora\ADCDevices\SCANNER1' "$value" >/dev/null
done

echo
"$kvx" reg export 'HKEY_LOCAL_MACHINE\Software\Velmora'
