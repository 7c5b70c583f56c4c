#!/usr/bin/env bash
# Honest players under each hostile load: for every load it starts a server with its default caps on a fresh
# SQLite database, starts the load (pendula-hostile-flood, in as many processes as the open-files limit
# needs), lets it build for WARMUP seconds, then measures 50 honest players (hostile-load.py, each from a
# loopback address of its own) for SECONDS seconds, and prints their figures with the server's largest
# resident memory and its CPU, and each load process's own figures and CPU.
#   server/loadtest/hostile-load.sh BUILD_DIR [LOAD...]   (default: none limiter silent unfinished heavy;
#   none is the honest players alone)
# Environment: WARMUP (default 20), SECONDS (default 30), HONEST (default 50), SERVER_FLAGS, SERVER (the
# server program, default BUILD_DIR's; an older build's measures the same loads), SERVER_FILES (the
# server's open-files limit as soft:hard, default the caller's, as a service would get it), SERVER_CPUS and
# LOAD_CPUS and HONEST_CPUS (taskset core lists for the server, the load, and the honest players with the
# /health probe, default LOAD_CPUS; default: no pinning).
set -euo pipefail
run_seconds=$(printenv SECONDS || true)
build=${1:?usage: hostile-load.sh BUILD_DIR [LOAD...]}
shift
loads=("$@")
[[ ${#loads[@]} -gt 0 ]] || loads=(none limiter silent unfinished heavy)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
config="$root/content/config/config.json"
warmup=${WARMUP:-20}
seconds=${run_seconds:-30}
server=${SERVER:-$build/server/pendula-server}
flood=$build/server/loadtest/pendula-hostile-flood
[[ -x "$flood" ]] || { echo "no $flood: build the target pendula-hostile-flood"; exit 1; }
work=$(mktemp -d /tmp/pendula-hostile.XXXXXX)
server_pid=
load_pids=()
cleanup() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -z "$server_pid" ]] || { kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
# Runs a command on the cores `$1` lists (all when empty). It becomes the command (exec), so it is called only
# in a subshell or in the background, where $! is then the command's own pid.
pin() { local cpus=$1; shift; if [[ -n $cpus ]]; then exec taskset -c "$cpus" "$@"; else exec "$@"; fi; }
server_files=${SERVER_FILES:-$(ulimit -Sn):$(ulimit -Hn)}
if [[ $(id -u) -eq 0 ]]; then
  hard=$(ulimit -Hn)
  if [[ $hard != unlimited && $hard -lt 65536 ]]; then ulimit -Hn 65536 2>/dev/null || true; fi
fi
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
server_rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status" 2>/dev/null || echo 0; }
server_cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.1f", ($14 + $15) / hz }' "/proc/$server_pid/stat"; }
# The load's processes: each holds at most the open-files limit less some room.
files=$(ulimit -Hn)
[[ $files == unlimited ]] && files=1048576
sockets_of() { case $1 in silent) echo 20000 ;; unfinished) echo 8000 ;; *) echo 1000 ;; esac; }

for load in "${loads[@]}"; do
  rm -f "$work"/db*
  # shellcheck disable=SC2086
  pin "${SERVER_CPUS:-}" prlimit --nofile="$server_files" -- "$server" --port 0 --db "$work/db" --config "$config" ${SERVER_FLAGS:-} \
    >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  for _ in $(seq 1 200); do grep -q "listening on" "$work/server.out" 2>/dev/null && break; sleep 0.05; done
  address=$(sed -n 's/.*listening on \([0-9.]*:[0-9]*\).*/\1/p' "$work/server.out")
  [[ -n "$address" ]] || { cat "$work/server.err"; exit 1; }
  parts=$(( ($(sockets_of "$load") + files - 201) / (files - 200) ))
  # "none": the honest players alone, for a baseline on the machine as busy as it is.
  [[ $load != none ]] || parts=0
  load_pids=()
  for ((part = 0; part < parts; ++part)); do
    pin "${LOAD_CPUS:-}" "$flood" --server "$address" --config "$config" --load "$load" --seconds 3600 \
      --part "$part/$parts" >"$work/load$part.out" 2>&1 &
    load_pids+=($!)
  done
  peak=0
  sample() {
    rss=$(server_rss)
    [[ $rss -le $peak ]] || peak=$rss
    sleep 1
  }
  # The limiter's table is filled first (at most 5 minutes), then the warm-up runs.
  if [[ $load == limiter ]]; then
    for ((second = 0; second < 300; ++second)); do grep -q '^filled' "$work/load0.out" && break; sample; done
  fi
  for ((second = 0; second < warmup; ++second)); do sample; done
  (pin "${HONEST_CPUS:-${LOAD_CPUS:-}}" python3 "$here/hostile-load.py" --server "$address" --config "$config" --load none \
    --honest "${HONEST:-50}" --seconds "$seconds" >"$work/honest.out" 2>&1) &
  honest_pid=$!
  health=
  while kill -0 "$honest_pid" 2>/dev/null; do
    sample
    # Once, as the honest players start: does /health answer under the load? ("000": no answer in 5 s)
    if [[ -z "$health" ]]; then
      health=$(pin "${HONEST_CPUS:-${LOAD_CPUS:-}}" curl -s -m 5 -o /dev/null -w '%{http_code} in %{time_total} s' "http://$address/health" || true)
    fi
  done
  wait "$honest_pid" || true
  # The load stops when the honest players are done and reports what it did.
  for pid in "${load_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  load_pids=()
  echo "--- $load: $(sed 's/^none load (-): //' "$work/honest.out" | tail -1)"
  for ((part = 0; part < parts; ++part)); do echo "    the load itself: $(tail -1 "$work/load$part.out")"; done
  echo "    server: /health ${health}, largest resident memory $((peak / 1024)) MB, CPU $(server_cpu) s; log: $(grep -c . "$work/server.err") lines, $(grep -c 'closed:' "$work/server.err" || true) closes"
  echo "    machine: load average $(cut -d' ' -f1-3 /proc/loadavg)"
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
done
