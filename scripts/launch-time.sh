#!/usr/bin/env bash
# Prints how long the game takes from its start to the first drawn frame of the main menu, in a window of
# SDL's offscreen driver (no display needed): the median of N runs (default 9) of `pendula --screenshot
# --frames 1` with a settings file that has the tutorial seen, beside the same for the bare sample scene
# (window, GL context, one frame, screenshot, exit: what every start pays before the game's own work), and
# the CPU each took; the two alternate. BUILD_DIR defaults to build.
# Usage: scripts/launch-time.sh [BUILD_DIR] [N]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work" XDG_CONFIG_HOME="$work" SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
unset DISPLAY
mkdir -p "$work/pendula"
echo '{"isTutorialSeen":true}' | "$build/tools/pendula-tool" settings write "$work/pendula/settings.bin" \
  --config "$build/package/config.json"

# One run: wall, user and system seconds.
once() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$build/desktop/pendula" "$@" --screenshot "$work/shot.png" \
    --frames 1 >/dev/null 2>&1
  cat "$work/time"
}

# The two are run alternately, so a busy spell of the machine weighs on both alike.
for _ in $(seq "$runs"); do
  echo "sample $(once --sample)"
  echo "menu $(once)"
done | python3 -c '
import statistics, sys
rows = {}
for line in sys.stdin:
    label, *numbers = line.split()
    rows.setdefault(label, []).append(list(map(float, numbers)))
names = {"sample": "sample scene", "menu": "main menu"}
wall = {}
for label in ("sample", "menu"):
    runs = rows[label]
    wall[label] = statistics.median(r[0] for r in runs) * 1000
    cpu = statistics.median(r[1] + r[2] for r in runs) * 1000
    print(f"{names[label]:<12} wall {wall[label]:6.0f} ms   cpu {cpu:6.0f} ms   (median of {len(runs)})")
added = wall["menu"] - wall["sample"]
print(f"the game adds {added:.0f} ms")'
