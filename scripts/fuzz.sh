#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers and runs each one
# for a while: scripts/fuzz.sh [SECONDS-PER-TARGET] [TARGET...]
# (default 60 seconds, every target). Seed corpora in fuzz/corpus/<target
# without _fuzz> are copied into a working corpus under the build folder, so
# the committed seeds stay as they are. Crashes are written to
# build/fuzz/crashes/<target>/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
seconds="${1:-60}"
shift || true
build="${KVX_FUZZ_BUILD_DIR:-$top/build/fuzz}"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKVX_FUZZ=ON -DKVX_SANITIZE=ON -DKVX_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$top"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
cmake --build "$build" -j2 --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  crashes="$build/crashes/$target"
  mkdir -p "$corpus" "$crashes"
  seeds="$top/fuzz/corpus/${target%_fuzz}"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  echo "== $target ($seconds s)"
  if ! "$build/bin/$target" -max_total_time="$seconds" -artifact_prefix="$crashes/" "$corpus" 2>"$build/$target.log"; then
    echo "$target failed; see $build/$target.log and $crashes"
    status=1
  fi
  tail -n 1 "$build/$target.log"
done
exit $status
