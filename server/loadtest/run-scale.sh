#!/usr/bin/env bash
# Scale-out figures of pendula-server: one private PostgreSQL, one, two and three server processes on it
# behind HAProxy (TCP mode, the channel's WebSocket passes through), and pendula-load test against HAProxy.
# Every count starts on a fresh database. Each run ends with one line: the process count, the load tool's
# summary ("… N envelopes/s, p99 … ms …") and the CPU of the servers, PostgreSQL and HAProxy. The load tool
# reports its own CPU (the line before), so a run it limited says so.
#   server/loadtest/run-scale.sh BUILD_DIR [COUNT...]      (default COUNT: 1 2 3)
# Environment:
#   SERVER_CPUS   one CPU list per server process, space-separated (default "0-1 2-3 4-5")
#   DB_CPUS       CPU list of PostgreSQL (default 6-8)
#   PROXY_CPUS    CPU list of HAProxy (default 9-10)
#   LOAD_CPUS     CPU list of the load tool (default 11-14)
#   CLIENTS       players (default 600)
#   MIX           match or light (default match)
#   RATE          an open loop offering RATE envelopes/s in all (unset: closed loop)
#   SECONDS       players keep cycling for SECONDS seconds (default 15)
#   LOAD_FLAGS, SERVER_FLAGS, PG_FLAGS   more options for pendula-loadtest, pendula-server and postgres
#   SERVER        another pendula-server binary to measure (default: the build's)
#   TMPDIR        where the database and logs go (default /tmp; the directory is removed at the end)
# Needs haproxy and postgresql (installed here with apt-get when missing and running as root).
set -euo pipefail
# SECONDS is also bash's own clock: only a value handed in through the environment counts.
run_seconds=$(printenv SECONDS || true)
run_seconds=${run_seconds:-15}
build=${1:?usage: run-scale.sh BUILD_DIR [COUNT...]}
shift
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(1 2 3)
read -r -a server_cpus <<<"${SERVER_CPUS:-0-1 2-3 4-5}"
db_cpus=${DB_CPUS:-6-8}
proxy_cpus=${PROXY_CPUS:-9-10}
load_cpus=${LOAD_CPUS:-11-14}
clients=${CLIENTS:-600}
mix=${MIX:-match}
for n in "${counts[@]}"; do
  [[ $n -ge 1 && $n -le ${#server_cpus[@]} ]] || { echo "count $n: SERVER_CPUS names ${#server_cpus[@]} lists" >&2; exit 2; }
done

root=$(cd "$(dirname "$0")/../.." && pwd)
config="$root/content/config/config.json"
server_bin=${SERVER:-$build/server/pendula-server}
loadtest_bin="$build/server/loadtest/pendula-loadtest"
pg_bin=/usr/lib/postgresql/15/bin

if ! command -v haproxy >/dev/null || [[ ! -x $pg_bin/postgres ]]; then
  [[ $(id -u) -eq 0 ]] || { echo "needs haproxy and postgresql 15 (apt-get install haproxy postgresql)" >&2; exit 2; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y haproxy postgresql >/dev/null
fi
# initdb refuses root: PostgreSQL runs as its own user, or as the caller when that is not root.
as_pg=()
[[ $(id -u) -ne 0 ]] || as_pg=(runuser -u postgres --)

work=$(mktemp -d "${TMPDIR:-/tmp}/pendula-scale.XXXXXX")
server_pids=()
proxy_pid=
pg_started=
stop_servers() {
  local pid
  for pid in "${server_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  server_pids=()
  if [[ -n "$proxy_pid" ]]; then
    kill -TERM "$proxy_pid" 2>/dev/null || true
    wait "$proxy_pid" 2>/dev/null || true
    proxy_pid=
  fi
}
cleanup() {
  stop_servers
  [[ -z "$pg_started" ]] || "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ $(id -u) -eq 0 ]]; then
  hard=$(ulimit -Hn)
  if [[ $hard != unlimited && $hard -lt 65536 ]]; then ulimit -Hn 65536 2>/dev/null || true; fi
fi
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# A loopback port free right now.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
. "$root/server/loadtest/proc-cpu.sh"
now() { date +%s.%N; }

pg_port=$(free_port)
[[ $(id -u) -ne 0 ]] || chown postgres:postgres "$work"
"${as_pg[@]}" "$pg_bin/initdb" -D "$work/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$work/initdb.log"
# shellcheck disable=SC2086
"${as_pg[@]}" taskset -c "$db_cpus" "$pg_bin/pg_ctl" -D "$work/data" -l "$work/pg.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $pg_port -k $work -c max_connections=200 -c shared_buffers=256MB ${PG_FLAGS:-}" \
  start >/dev/null
pg_started=1
pg_pid=$(head -1 "$work/data/postmaster.pid")
psql_() { "${as_pg[@]}" "$pg_bin/psql" -X -q -h "$work" -p "$pg_port" -U postgres -d postgres "$@"; }
db_uri="postgresql://postgres@127.0.0.1:$pg_port/pendula"

# Behind the balancer every player comes from its address: the per-address caps (connections, logins,
# envelope bytes) are raised out of the way.
caps=(--max-per-address 30000 --max-connections 30000 --rate 1000 --burst 1000
      --login-burst 1000000 --registrations-per-hour 1e9 --logins-per-minute 1e9
      --address-bytes-per-second 1e9 --account-bytes-per-second 1e9)
# The players send their run right after their opponent, without playing the match.
caps+=(--match-slack-ms 3600000)

start_cluster() {
  local count=$1 i addresses=()
  psql_ -c "SET client_min_messages = warning" -c "DROP DATABASE IF EXISTS pendula" -c "CREATE DATABASE pendula"
  for ((i = 0; i < count; i++)); do
    # shellcheck disable=SC2086
    taskset -c "${server_cpus[$i]}" "$server_bin" --port 0 --db "$db_uri" --config "$config" "${caps[@]}" \
      ${SERVER_FLAGS:-} >"$work/server$i.out" 2>"$work/server$i.err" &
    server_pids+=($!)
  done
  for ((i = 0; i < count; i++)); do
    for _ in $(seq 1 600); do
      grep -q "listening on" "$work/server$i.out" 2>/dev/null && break
      kill -0 "${server_pids[$i]}" 2>/dev/null || break
      sleep 0.05
    done
    addresses+=("$(sed -n 's/.*listening on \([0-9.]*:[0-9]*\).*/\1/p' "$work/server$i.out")")
    [[ -n "${addresses[$i]}" ]] || { echo "server $i did not start:" >&2; cat "$work/server$i.err" >&2; exit 1; }
  done
  proxy_port=$(free_port)
  {
    # Two descriptors per connection (the player's and the server's), within this shell's limit.
    printf 'global\n    maxconn %d\n\n' $((($(ulimit -n) - 100) / 2))
    printf 'defaults\n    mode tcp\n    timeout connect 5s\n    timeout client 330s\n    timeout server 330s\n\n'
    printf 'frontend pendula\n    bind 127.0.0.1:%s\n    default_backend servers\n\n' "$proxy_port"
    # A process whose database does not answer says so on /health (503) and is taken out until it answers.
    printf 'backend servers\n    balance leastconn\n    option httpchk\n'
    printf '    http-check send meth GET uri /health ver HTTP/1.1 hdr Host pendula\n    http-check expect status 200\n'
    for ((i = 0; i < count; i++)); do printf '    server s%d %s check inter 2s\n' "$i" "${addresses[$i]}"; done
  } >"$work/haproxy.cfg"
  taskset -c "$proxy_cpus" haproxy -f "$work/haproxy.cfg" -db >"$work/haproxy.log" 2>&1 &
  proxy_pid=$!
  for _ in $(seq 1 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$proxy_port") 2>/dev/null && return 0
    kill -0 "$proxy_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "haproxy did not start:" >&2
  cat "$work/haproxy.log" >&2
  exit 1
}

load_flags=(--seconds "$run_seconds")
[[ -z "${RATE:-}" ]] || load_flags+=(--rate "$RATE")
timeout=$((run_seconds + 120))
echo "servers pinned to ${server_cpus[*]} (one list each), PostgreSQL to $db_cpus, HAProxy to $proxy_cpus," \
  "load tool to $load_cpus; $mix mix, $clients players, ${run_seconds} s${RATE:+, $RATE envelopes/s offered}"
for n in "${counts[@]}"; do
  start_cluster "$n"
  echo "--- $n server process(es): ${server_cpus[*]:0:$n}"
  before=()
  for pid in "${server_pids[@]}"; do before+=("$(cpu_of "$pid")"); done
  pg_before=$(pg_cpu)
  proxy_before=$(cpu_of "$proxy_pid")
  started=$(now)
  status=0
  # shellcheck disable=SC2086
  taskset -c "$load_cpus" "$loadtest_bin" --server "127.0.0.1:$proxy_port" --config "$config" --clients "$clients" \
    --mix "$mix" --timeout "$timeout" "${load_flags[@]}" ${LOAD_FLAGS:-} >"$work/load.out" 2>&1 || status=$?
  ended=$(now)
  wall=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.2f", b - a }')
  servers=""
  servers_total=0
  for i in "${!server_pids[@]}"; do
    c=$(awk -v a="${before[$i]}" -v b="$(cpu_of "${server_pids[$i]}")" 'BEGIN { printf "%.2f", b - a }')
    servers="$servers${servers:+ + }$c"
    servers_total=$(awk -v a="$servers_total" -v c="$c" 'BEGIN { printf "%.2f", a + c }')
  done
  servers="$servers s ($(awk -v c="$servers_total" -v w="$wall" 'BEGIN { printf "%.2f", c / w }') cores)"
  pg=$(awk -v a="$pg_before" -v b="$(pg_cpu)" -v w="$wall" 'BEGIN { printf "%.2f s (%.2f cores)", b - a, (b - a) / w }')
  proxy=$(awk -v a="$proxy_before" -v b="$(cpu_of "$proxy_pid")" -v w="$wall" \
    'BEGIN { printf "%.2f s (%.2f cores)", b - a, (b - a) / w }')
  head -n -1 "$work/load.out"
  extra="in $wall s: server CPU $servers, PostgreSQL $pg, HAProxy $proxy"
  [[ $status -eq 0 ]] || extra="$extra, load tool exit $status"
  down=$(grep -c 'is DOWN' "$work/haproxy.log" || true)
  [[ $down -eq 0 ]] || extra="$extra, HAProxy took a server out $down time(s) (its /health failed)"
  stop_servers
  echo "$n process(es): $(tail -1 "$work/load.out"); $extra"
done
