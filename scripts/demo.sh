#!/usr/bin/env bash
# The main job on the built-in default device: builds the runtime, creates the
# default device instance (or reuses it), loads the default device registry
# into it, registers the device's reader engine and message resources and
# prints that registry.
# Then it starts the device's services (SNMP agent, AgentX bridge) on a free
# high port, asks the agent for sysDescr.0 and sysUpTime.0 through the
# runtime's own SNMP library, and stops them again.
#
# The instance is $KVX_HOME, else $XDG_STATE_HOME/kvx, else ~/.local/state/kvx.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
build="${KVX_DEMO_BUILD_DIR:-$top/build/demo}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVX_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target kvx kvx-regsvr kvxreader kvxmsgres kvx-agentx-bridge >/dev/null
kvx="$build/bin/kvx"

echo "Device instance: $("$kvx" home)"
"$kvx" reg import "$top/device/default-device.reg"
"$build/bin/kvx-regsvr" "$build/lib/libkvxreader.so" "$build/lib/libkvxmsgres.so"
"$kvx" reg export 'HKEY_LOCAL_MACHINE\Software\Velmora'

# The agent's standard port 161 needs privileges: the demo's device runs on
# a free high port and gets the shipped setting back when it ends.
port="$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
"$kvx" reg set 'HKLM\Software\Velmora\SNMP' AgentPort REG_DWORD "$port"
restore() {
  "$kvx" device stop >/dev/null || true
  "$kvx" reg set 'HKLM\Software\Velmora\SNMP' AgentPort REG_DWORD 161
}
trap restore EXIT
"$kvx" device start
"$kvx" device status
"$kvx" snmp get "127.0.0.1:$port" public 1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.3.0
"$kvx" device stop
