#!/usr/bin/env bash
# Measures levels with the autopilot over seeds 1..20: the full autopilot's time to 3 points, the player
# model's (--autopilot --human) points and time in 180 s, and the share of releases that leave at least
# 250 ms to catch another rope. Prints one row per level.
# usage: scripts/measure-levels.sh BUILD_DIR LEVEL... (JOBS=4 runs at most that many matches at once)
set -euo pipefail
build=$1
shift
tool=$build/tools/pendula-tool
jobs=${JOBS:-4}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for level in "$@"; do
  for seed in $(seq 1 20); do
    echo "$level $seed full --autopilot"
    echo "$level $seed human --autopilot --human"
  done
done | xargs -P "$jobs" -L 1 sh -c \
  '"$0" level play --level "$1" --seed "$2" --fast --quiet $4 $5 > "'"$out"'/$1_$2_$3.txt"' "$tool"
python3 - "$out" "$@" <<'PY'
import re, statistics, sys
out, levels = sys.argv[1], sys.argv[2:]
print("level  full median (range) s   full 3/3   human median points  human median s   catch share full/human")
for level in levels:
    full, done, hpoints, htime = [], 0, [], []
    rel, win = {"full": 0, "human": 0}, {"full": 0, "human": 0}
    for seed in range(1, 21):
        for kind in ("full", "human"):
            text = open(f"{out}/{level}_{seed}_{kind}.txt").read()
            m = re.search(r"result level=\d+ seconds=([0-9.]+) scores=(\d+)", text)
            c = re.search(r"catch releases=(\d+) window=(\d+)", text)
            t, s = float(m[1]), int(m[2])
            if kind == "full":
                full.append(t if s == 3 else 999.0)
                done += s == 3
            else:
                hpoints.append(s)
                htime.append(t)
            rel[kind] += int(c[1])
            win[kind] += int(c[2])
    print(f"{level:>5}  {statistics.median(full):6.1f} ({min(full):.1f}-{max(full):.1f})"
          f"   {done:>2}/20      {statistics.median(hpoints):>4}"
          f"                {statistics.median(htime):6.1f}         "
          f"{win['full'] / max(rel['full'], 1):.2f} / {win['human'] / max(rel['human'], 1):.2f}")
PY
