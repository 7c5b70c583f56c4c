#!/usr/bin/env bash
# Load figures of pendula-server on loopback. For every mix and player count it starts a server on a fresh
# SQLite database in a temporary directory, or on a fresh database of a private PostgreSQL (DB=postgresql),
# with the per-address, login and envelope caps raised (all players come from one address), runs
# pendula-loadtest against it, and stops the server. Each run ends with one line: the load tool's summary
# (for the match mix "… N envelopes/s …", with the offered rate when paced) and the server's CPU (and
# PostgreSQL's).
#   server/loadtest/run-load.sh BUILD_DIR [N...]          (default N: 100 1000)
# Environment:
#   SERVER_CPUS, LOAD_CPUS   CPU lists for taskset -c (e.g. 0-1 and 2-5); unset: no pinning
#   MIXES                    mixes to run, of match light login held (default: match)
#   RATE                     match and light: an open loop offering RATE envelopes/s in all (unset: closed loop)
#   SECONDS                  match and light: players keep cycling for SECONDS seconds (paced default: 10)
#   ROUNDS                   rounds per player (match: whole matches on one channel, default 1; light: default 10)
#   LOAD_FLAGS, SERVER_FLAGS more options for pendula-loadtest and pendula-server
#   SERVER                   another pendula-server binary to measure (default: the build's)
#   DB                       sqlite (default) or postgresql: a private PostgreSQL 15 in the temporary
#                            directory, pinned to DB_CPUS (default: no pinning), started once, a fresh
#                            database for every run
#   TMPDIR                   where the temporary directory goes (default /tmp)
set -euo pipefail
# SECONDS is also bash's own clock: only a value handed in through the environment counts.
run_seconds=$(printenv SECONDS || true)
build=${1:?usage: run-load.sh BUILD_DIR [N...]}
shift
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(100 1000)
root=$(cd "$(dirname "$0")/../.." && pwd)
config="$root/content/config/config.json"
server_bin=${SERVER:-$build/server/pendula-server}
loadtest_bin="$build/server/loadtest/pendula-loadtest"
work=$(mktemp -d "${TMPDIR:-/tmp}/pendula-load.XXXXXX")
server_pid=
db_kind=${DB:-sqlite}
[[ $db_kind == sqlite || $db_kind == postgresql ]] || { echo "DB must be sqlite or postgresql" >&2; exit 2; }
pg_bin=/usr/lib/postgresql/15/bin
pg_pid=
stop_server() {
  if [[ -n "$server_pid" ]]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
# PostgreSQL runs as its own user when we are root (initdb refuses root).
as_pg=()
[[ $(id -u) -ne 0 ]] || as_pg=(runuser -u postgres --)
cleanup() {
  stop_server
  [[ -z "$pg_pid" ]] || "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# Room for every held channel in the server and in the tool: root may raise the hard limit, anyone the soft.
if [[ $(id -u) -eq 0 ]]; then
  hard=$(ulimit -Hn)
  if [[ $hard != unlimited && $hard -lt 65536 ]]; then ulimit -Hn 65536 2>/dev/null || true; fi
fi
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# Runs a program pinned to a CPU list (or not), in place of the calling (background) shell, so that $! is
# the program's own process id.
pin() {
  local cpus=$1
  shift
  if [[ -n "$cpus" ]]; then exec taskset -c "$cpus" "$@"; else exec "$@"; fi
}

# The caps every player from one address would hit, raised where the server has them (older builds lack
# some, which lets them be measured too).
caps=(--max-per-address 30000 --max-connections 30000 --rate 1000 --burst 1000)
if "$server_bin" --help 2>/dev/null | grep -q -- --login-burst; then
  caps+=(--login-burst 1000000 --registrations-per-hour 1e9 --logins-per-minute 1e9)
fi
# Every player's runs come from one address: its byte budget is an honest crowd's, not one player's.
if "$server_bin" --help 2>/dev/null | grep -q -- --address-bytes-per-second; then
  caps+=(--address-bytes-per-second 1e9 --account-bytes-per-second 1e9)
fi
# The players send their run right after their opponent, without playing the match.
if "$server_bin" --help 2>/dev/null | grep -q -- --match-slack-ms; then
  caps+=(--match-slack-ms 3600000)
fi

if [[ $db_kind == postgresql ]]; then
  [[ -x $pg_bin/postgres ]] || { echo "needs postgresql 15 (apt-get install postgresql)" >&2; exit 2; }
  chmod 755 "$work"
  [[ $(id -u) -ne 0 ]] || chown postgres:postgres "$work"
  "${as_pg[@]}" "$pg_bin/initdb" -D "$work/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$work/initdb.log"
  pg_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  pg_pin=()
  [[ -z "${DB_CPUS:-}" ]] || pg_pin=(taskset -c "$DB_CPUS")
  "${as_pg[@]}" "${pg_pin[@]}" "$pg_bin/pg_ctl" -D "$work/data" -l "$work/pg.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $pg_port -k $work -c max_connections=100 -c shared_buffers=256MB" \
    start >/dev/null
  pg_pid=$(head -1 "$work/data/postmaster.pid")
fi
psql_() { "${as_pg[@]}" "$pg_bin/psql" -X -q -h "$work" -p "$pg_port" -U postgres -d postgres "$@"; }
. "$root/server/loadtest/proc-cpu.sh"

start_server() {
  local database=$work/load.db
  rm -f "$work"/load.db*
  if [[ $db_kind == postgresql ]]; then
    psql_ -c "SET client_min_messages = warning" -c "DROP DATABASE IF EXISTS pendula" -c "CREATE DATABASE pendula"
    database="postgresql://postgres@127.0.0.1:$pg_port/pendula"
  fi
  # shellcheck disable=SC2086
  (pin "${SERVER_CPUS:-}" "$server_bin" --port 0 --db "$database" --config "$config" "${caps[@]}" \
    ${SERVER_FLAGS:-} \
    >"$work/server.out" 2>"$work/server.err") &
  server_pid=$!
  for _ in $(seq 1 200); do
    grep -q "listening on" "$work/server.out" 2>/dev/null && break
    sleep 0.05
  done
  address=$(sed -n 's/.*listening on \([0-9.]*:[0-9]*\).*/\1/p' "$work/server.out")
  [[ -n "$address" ]] || { cat "$work/server.err"; exit 1; }
}

# CPU seconds the server has used so far (user + system), and its resident memory in KB.
server_cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$server_pid/stat"; }
server_rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status"; }
now() { date +%s.%N; }

# The paced and timed settings for the mixes that cycle; the others run as they always do.
cycle_flags=()
[[ -z "${RATE:-}" ]] || cycle_flags+=(--rate "$RATE")
[[ -z "$run_seconds" ]] || cycle_flags+=(--seconds "$run_seconds")
# The tool's time limit leaves two minutes beyond a timed run for logins and the last answers.
timeout=300
[[ -z "$run_seconds" || $((run_seconds + 120)) -le $timeout ]] || timeout=$((run_seconds + 120))
[[ -z "${ROUNDS:-}" ]] || cycle_flags+=(--rounds "$ROUNDS")

if [[ $db_kind == postgresql ]]; then
  echo "server pinned to ${SERVER_CPUS:-any CPU}, load tool to ${LOAD_CPUS:-any CPU}, PostgreSQL 15 to ${DB_CPUS:-any CPU}"
else
  echo "server pinned to ${SERVER_CPUS:-any CPU}, load tool to ${LOAD_CPUS:-any CPU}; SQLite (WAL, synchronous=FULL)"
fi
[[ -z "${RATE:-}" ]] || echo "match and light mixes paced: ${RATE} envelopes/s offered${run_seconds:+ for $run_seconds s}"
for mix in ${MIXES:-match}; do
  for n in "${counts[@]}"; do
    start_server
    echo "--- $mix mix, $n players: $(head -1 "$work/server.out")"
    rss_before=$(server_rss)
    cpu_before=$(server_cpu)
    [[ -z "$pg_pid" ]] || pg_before=$(pg_cpu)
    started=$(now)
    # shellcheck disable=SC2086
    flags=()
    [[ $mix != match && $mix != light ]] || flags=("${cycle_flags[@]}")
    (pin "${LOAD_CPUS:-}" "$loadtest_bin" --server "$address" --config "$config" --clients "$n" --mix "$mix" \
      --timeout "$timeout" "${flags[@]}" ${LOAD_FLAGS:-} >"$work/load.out" 2>&1) &
    load_pid=$!
    rss_held=
    if [[ $mix == held ]]; then
      while kill -0 "$load_pid" 2>/dev/null && ! grep -q "^holding" "$work/load.out"; do sleep 0.05; done
      rss_held=$(server_rss)
    fi
    status=0
    wait "$load_pid" || status=$?
    ended=$(now)
    cpu=$(awk -v a="$cpu_before" -v b="$(server_cpu)" 'BEGIN { printf "%.2f", b - a }')
    head -n -1 "$work/load.out"
    summary=$(tail -1 "$work/load.out")
    busy=$(awk -v c="$cpu" -v a="$started" -v b="$ended" 'BEGIN { printf "%.2f", c / (b - a) }')
    extra="server CPU $cpu s ($busy cores busy)"
    if [[ -n "$pg_pid" ]]; then
      extra="$extra, PostgreSQL $(awk -v a="$pg_before" -v b="$(pg_cpu)" -v s="$started" -v e="$ended" \
        'BEGIN { printf "%.2f s (%.2f cores)", b - a, (b - a) / (e - s) }')"
    fi
    if [[ -n "$rss_held" ]]; then
      extra="$extra, server memory $(awk -v a="$rss_before" -v b="$rss_held" -v n="$n" \
        'BEGIN { printf "%.1f KB per held channel (%d KB before, %d KB held)", (b - a) / n, a, b }')"
    fi
    [[ $status -eq 0 ]] || extra="$extra, load tool exit $status"
    stop_server
    echo "$summary; $extra"
  done
done
