#!/usr/bin/env bash
# Honest players under each hostile load (hostile-load.py): for every load it starts a server with its
# default caps on a fresh SQLite database, starts the load, lets it build for WARMUP seconds, then measures
# 50 honest players (each from a loopback address of its own) for SECONDS seconds in a second process, and
# prints their figures with the server's largest resident memory and its CPU.
#   server/loadtest/hostile-load.sh BUILD_DIR [LOAD...]   (default: limiter silent unfinished heavy)
# Environment: WARMUP (default 20), SECONDS (default 30), HONEST (default 50), SERVER_FLAGS.
set -euo pipefail
run_seconds=$(printenv SECONDS || true)
build=${1:?usage: hostile-load.sh BUILD_DIR [LOAD...]}
shift
loads=("$@")
[[ ${#loads[@]} -gt 0 ]] || loads=(limiter silent unfinished heavy)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
config="$root/content/config/config.json"
warmup=${WARMUP:-20}
seconds=${run_seconds:-30}
work=$(mktemp -d /tmp/pendula-hostile.XXXXXX)
server_pid=
load_pid=
cleanup() {
  [[ -z "$load_pid" ]] || kill "$load_pid" 2>/dev/null || true
  [[ -z "$server_pid" ]] || { kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
if [[ $(id -u) -eq 0 ]]; then
  hard=$(ulimit -Hn)
  if [[ $hard != unlimited && $hard -lt 65536 ]]; then ulimit -Hn 65536 2>/dev/null || true; fi
fi
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
server_rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status" 2>/dev/null || echo 0; }
server_cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.1f", ($14 + $15) / hz }' "/proc/$server_pid/stat"; }

for load in "${loads[@]}"; do
  rm -f "$work"/db*
  # shellcheck disable=SC2086
  "$build/server/pendula-server" --port 0 --db "$work/db" --config "$config" ${SERVER_FLAGS:-} \
    >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  for _ in $(seq 1 200); do grep -q "listening on" "$work/server.out" 2>/dev/null && break; sleep 0.05; done
  address=$(sed -n 's/.*listening on \([0-9.]*:[0-9]*\).*/\1/p' "$work/server.out")
  [[ -n "$address" ]] || { cat "$work/server.err"; exit 1; }
  python3 "$here/hostile-load.py" --server "$address" --config "$config" --load "$load" --honest 0 \
    --warmup 0 --seconds $((warmup + seconds + 5)) >"$work/load.out" 2>&1 &
  load_pid=$!
  sleep "$warmup"
  peak=0
  (python3 "$here/hostile-load.py" --server "$address" --config "$config" --load none \
    --honest "${HONEST:-50}" --seconds "$seconds" >"$work/honest.out" 2>&1) &
  honest_pid=$!
  while kill -0 "$honest_pid" 2>/dev/null; do
    rss=$(server_rss)
    [[ $rss -le $peak ]] || peak=$rss
    sleep 1
  done
  wait "$honest_pid" || true
  # The load stops on its own a little after the honest players and reports what it did.
  wait "$load_pid" 2>/dev/null || true
  load_pid=
  echo "--- $load: $(sed 's/^none load (-): //' "$work/honest.out" | tail -1)"
  echo "    the load itself: $(sed -n 's/: honest logins.*; tool CPU/; its CPU/p' "$work/load.out" | tail -1)"
  echo "    server: largest resident memory $((peak / 1024)) MB, CPU $(server_cpu) s; log: $(grep -c . "$work/server.err") lines, $(grep -c 'closed:' "$work/server.err" || true) closes"
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
done
