#!/usr/bin/env bash
# Starts a private PostgreSQL in a temporary directory and two pendula-server processes on it (free ports),
# runs the two-server client against both, then stops the servers with SIGTERM and expects clean exits.
#   two_servers.sh SERVER CLIENT CONFIG
set -euo pipefail
server=$1 client=$2 config=$3

work=$(mktemp -d /tmp/pendula-two.XXXXXX)
chmod 755 "$work"
pids=() pg_bin= pg_dir=
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  if [[ -n "$pg_dir" ]]; then as_postgres "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# PostgreSQL refuses to run as root: as root, run its tools as the postgres user.
as_postgres() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x "$pg_bin/initdb" ]] || { echo "no PostgreSQL server binaries found"; exit 1; }
pg_dir="$work/pg"
mkdir -p "$pg_dir"
[[ $(id -u) -eq 0 ]] && chown postgres:postgres "$pg_dir"
as_postgres "$pg_bin/initdb" -D "$pg_dir/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$work/initdb.log" 2>&1 ||
  { cat "$work/initdb.log"; exit 1; }
database=
for attempt in 1 2 3 4 5 6 7 8; do
  pg_port=$((20000 + RANDOM % 30000))
  if as_postgres "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" \
      -o "-c listen_addresses=127.0.0.1 -p $pg_port -k $pg_dir -c fsync=on" -w start >/dev/null 2>&1; then
    database="postgresql://postgres@127.0.0.1:$pg_port/postgres"
    break
  fi
done
[[ -n "$database" ]] || { cat "$pg_dir/log"; exit 1; }

# Both start at once: they create the schema and plant the seeds together.
addresses=()
for n in 1 2; do
  "$server" --port 0 --bind 127.0.0.1 --db "$database" --config "$config" --store-threads 2 --io-threads 2 \
    >"$work/server$n.out" 2>"$work/server$n.err" &
  pids+=($!)
done
for n in 1 2; do
  for _ in $(seq 1 200); do
    grep -q "listening on" "$work/server$n.out" 2>/dev/null && break
    kill -0 "${pids[$((n - 1))]}" 2>/dev/null || { echo "server $n did not start"; cat "$work/server$n.err"; exit 1; }
    sleep 0.05
  done
  address=$(sed -n 's/.*listening on \([0-9.]*:[0-9]*\).*/\1/p' "$work/server$n.out")
  [[ -n "$address" ]] || { echo "server $n did not start"; cat "$work/server$n.err"; exit 1; }
  addresses+=("$address")
done
echo "servers at ${addresses[*]} on one PostgreSQL"

status=0
"$client" "${addresses[0]}" "${addresses[1]}" "$config" || status=$?

for n in 1 2; do
  kill -TERM "${pids[$((n - 1))]}"
  server_status=0
  wait "${pids[$((n - 1))]}" || server_status=$?
  if [[ $server_status -ne 0 ]]; then
    echo "FAIL server $n did not stop cleanly on SIGTERM (exit $server_status)"
    status=1
  fi
done
pids=()
if [[ $status -ne 0 ]]; then
  for n in 1 2; do echo "--- server $n log"; cat "$work/server$n.err"; done
fi
exit $status
