#!/usr/bin/env bash
# Starts pendula-server on loopback (a free port) with a fresh database and runs the game's real online layer
# against it, then stops the server with SIGTERM and expects a clean exit.
#   e2e.sh SERVER CLIENT CONFIG sqlite
#   e2e.sh SERVER CLIENT CONFIG postgresql   (starts a private PostgreSQL in a temporary directory)
set -euo pipefail
server=$1 client=$2 config=$3 mode=$4

work=$(mktemp -d /tmp/pendula-e2e.XXXXXX)
chmod 755 "$work"
server_pid= pg_bin= pg_dir=
cleanup() {
  if [[ -n "$server_pid" ]] && kill -0 "$server_pid" 2>/dev/null; then kill -9 "$server_pid" 2>/dev/null || true; fi
  if [[ -n "$pg_dir" ]]; then as_postgres "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# PostgreSQL refuses to run as root: as root, run its tools as the postgres user.
as_postgres() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

start_postgres() {
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
  [[ -x "$pg_bin/initdb" ]] || { echo "no PostgreSQL server binaries found"; exit 1; }
  pg_dir="$work/pg"
  mkdir -p "$pg_dir"
  [[ $(id -u) -eq 0 ]] && chown postgres:postgres "$pg_dir"
  as_postgres "$pg_bin/initdb" -D "$pg_dir/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$work/initdb.log" 2>&1 ||
    { cat "$work/initdb.log"; exit 1; }
  for attempt in 1 2 3 4 5 6 7 8; do
    pg_port=$((20000 + RANDOM % 30000))
    if as_postgres "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" \
        -o "-c listen_addresses=127.0.0.1 -p $pg_port -k $pg_dir -c fsync=on" -w start >/dev/null 2>&1; then
      database="postgresql://postgres@127.0.0.1:$pg_port/postgres"
      return
    fi
  done
  cat "$pg_dir/log"
  exit 1
}

case "$mode" in
  sqlite) database="$work/pendula.db" ;;
  postgresql) start_postgres ;;
  *) echo "mode must be sqlite or postgresql"; exit 2 ;;
esac

"$server" --port 0 --bind 127.0.0.1 --db "$database" --config "$config" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 1 200); do
  grep -q "listening on" "$work/server.out" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.err"; exit 1; }
  sleep 0.05
done
address=$(sed -n 's/.*listening on \([0-9.]*:[0-9]*\).*/\1/p' "$work/server.out")
[[ -n "$address" ]] || { echo "the server did not start"; cat "$work/server.err"; exit 1; }
echo "server at $address ($mode)"

status=0
"$client" "$address" "$config" "$work/devices" || status=$?

kill -TERM "$server_pid"
server_status=0
wait "$server_pid" || server_status=$?
server_pid=
if [[ $server_status -ne 0 ]]; then
  echo "FAIL the server did not stop cleanly on SIGTERM (exit $server_status)"
  status=1
fi
if grep -E '[0-9a-f]{32}' "$work/server.err" >/dev/null; then
  echo "FAIL the server log holds something that looks like a user id or token"
  status=1
fi
if [[ $status -ne 0 ]]; then
  echo "--- server log"; cat "$work/server.err"
fi
exit $status
