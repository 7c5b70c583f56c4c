#!/usr/bin/env bash
# Starts pendula-server on loopback with a fresh SQLite database in a temporary directory (connection caps
# raised for one address), runs pendula-loadtest with 100 and then 1000 players, and stops the server.
#   server/loadtest/run-load.sh BUILD_DIR [N...]
set -euo pipefail
build=${1:?usage: run-load.sh BUILD_DIR [N...]}
shift
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(100 1000)
root=$(cd "$(dirname "$0")/../.." && pwd)
config="$root/content/config/config.json"
work=$(mktemp -d /tmp/pendula-load.XXXXXX)
server_pid=
cleanup() {
  [[ -n "$server_pid" ]] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

"$build/server/pendula-server" --port 0 --db "$work/load.db" --config "$config" \
  --max-per-address 5000 --max-connections 20000 --login-burst 100000 --registrations-per-hour 1e9 \
  --logins-per-minute 1e9 >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 1 200); do
  grep -q "listening on" "$work/server.out" 2>/dev/null && break
  sleep 0.05
done
address=$(sed -n 's/.*listening on \([0-9.]*:[0-9]*\).*/\1/p' "$work/server.out")
[[ -n "$address" ]] || { cat "$work/server.err"; exit 1; }
echo "pendula-server at $address, SQLite in $work (WAL, synchronous=FULL)"
# CPU seconds the server has used so far (user + system).
server_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$server_pid/stat"
}
for n in "${counts[@]}"; do
  echo "--- $n players"
  before=$(server_cpu)
  "$build/server/loadtest/pendula-loadtest" --server "$address" --config "$config" --clients "$n" --timeout 300 ${LOAD_FLAGS:-}
  echo "server CPU: $(awk -v a="$before" -v b="$(server_cpu)" 'BEGIN { printf "%.2f", b - a }') s"
done
