#!/usr/bin/env bash
# The game's memory over many matches: a local pendula-server on loopback (its own database in a temporary
# directory), then pendula-soak plays N online matches on level 0 in a window of SDL's offscreen driver (no
# display needed) with the autopilot, and prints the resident size each time the menu stands again, with the
# peak, the winner and the game's own CPU; the spread of the resident size from the fourth match on is the
# last line. --training plays trainings instead (no server). BUILD_DIR defaults to build.
# Usage: scripts/soak-matches.sh [BUILD_DIR] [N] [--training]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
matches=${2:-30}
mode=${3:-}
work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n "$server_pid" ]]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
unset DISPLAY
mkdir -p "$work/game"

args=(--matches "$matches" --writable "$work/game/")
if [[ "$mode" == "--training" ]]; then
  args+=(--training)
else
  # The matches run on fixed steps, faster than the wall clock: no match clock on the server.
  "$build/server/pendula-server" --bind 127.0.0.1 --port 0 --db "$work/server.db" --match-slack-ms 3600000 \
    --config "$build/package/config.json" >"$work/server.log" 2>&1 &
  server_pid=$!
  address=
  for _ in $(seq 1 100); do
    address=$(grep -so 'listening on [0-9.]*:[0-9]*' "$work/server.log" | head -1 | cut -d' ' -f3 || true)
    [[ -n "$address" ]] && break
    sleep 0.1
  done
  [[ -n "$address" ]] || { echo "pendula-server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
  args+=(--server "$address")
fi

"$build/bench/soak/pendula-soak" "${args[@]}" 2>"$work/game.log" | tee "$work/table"
awk 'NR > 1 && $1 > 3 { if (min == "" || $2 < min) min = $2; if ($2 > max) max = $2 }
     END { printf "resident size from match 4 on: %.1f to %.1f MB (spread %.1f MB)\n", min, max, max - min }' \
  "$work/table"
