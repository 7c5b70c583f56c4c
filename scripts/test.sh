#!/usr/bin/env bash
# Installs what is missing, builds the project and runs every test through ctest.
#   scripts/test.sh          normal build in build/
#   scripts/test.sh --asan   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   scripts/test.sh --tsan   ThreadSanitizer build in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
  "")     dir=build;      flags=() ;;
  --asan) dir=build-asan; flags=(-DPENDULA_ASAN=ON -DPENDULA_BENCH=OFF) ;;
  --tsan) dir=build-tsan; flags=(-DPENDULA_TSAN=ON -DPENDULA_BENCH=OFF) ;;
  *) echo "usage: scripts/test.sh [--asan|--tsan]" >&2; exit 2 ;;
esac

scripts/deps.sh --test
jobs=$(nproc)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}"
cmake --build "$dir" -j"$jobs"

runner=()
if [[ -n "$mode" ]]; then
  # Sanitizer runtimes can trip over address-space randomisation on some kernels.
  runner=(setarch "$(uname -m)" -R)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  # Races inside OpenAL and Mesa (not built with ThreadSanitizer) are suppressed; ours are not.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:suppressions=$PWD/scripts/tsan.supp}
fi
"${runner[@]}" ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 900
