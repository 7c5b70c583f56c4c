#!/usr/bin/env bash
# Prints how long the game takes from its start to the first saved frame of the main menu, in a window of
# SDL's offscreen driver (no display needed): the median of N runs (default 9) of `pendula --screenshot
# --frames 1` (to the screenshot's file time, and to the exit) with a settings file that has the tutorial seen, beside the same for the bare sample scene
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

# One run: seconds from the start to the saved frame (the screenshot file's time), then wall, user and
# system seconds of the whole process (its exit included).
once() {
  rm -f "$work/shot.png"
  local start
  start=$(date +%s.%N)
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$build/desktop/pendula" "$@" --screenshot "$work/shot.png" \
    --frames 1 >/dev/null 2>&1
  echo "$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$start" \
    "$(stat -c %.9Y "$work/shot.png")") $(cat "$work/time")"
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
frame, wall = {}, {}
for label in ("sample", "menu"):
    runs = rows[label]
    frame[label] = statistics.median(r[0] for r in runs) * 1000
    wall[label] = statistics.median(r[1] for r in runs) * 1000
    cpu = statistics.median(r[2] + r[3] for r in runs) * 1000
    low, high = min(r[0] for r in runs) * 1000, max(r[0] for r in runs) * 1000
    print(f"{names[label]:<12} to the saved frame {frame[label]:6.0f} ms ({low:.0f}-{high:.0f})   "
          f"to the exit {wall[label]:6.0f} ms   cpu {cpu:6.0f} ms   (median of {len(runs)})")
# Each menu run against the sample run just before it: a busy spell weighs on both.
pairs = sorted(m[0] - s[0] for s, m in zip(rows["sample"], rows["menu"]))
added, paired = frame["menu"] - frame["sample"], statistics.median(pairs) * 1000
exits = wall["menu"] - wall["sample"]
print(f"the game adds {added:.0f} ms to the saved frame (median of the paired differences {paired:.0f} ms), "
      f"{exits:.0f} ms to the exit")'
