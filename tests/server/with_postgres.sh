#!/usr/bin/env bash
# Starts a private PostgreSQL in a temporary directory (a free loopback port, its socket there too), runs the
# command with PENDULA_TEST_POSTGRES set to the database's URI and PENDULA_TEST_POSTGRES_RESTART to a
# command that crashes the database and starts it again on the same files, then stops it and removes it.
#   with_postgres.sh COMMAND [ARG...]
set -euo pipefail

work=$(mktemp -d /tmp/pendula-pg.XXXXXX)
chmod 755 "$work"
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
pg_dir="$work/pg"
cleanup() {
  if [[ -n "$pg_bin" ]]; then as_postgres "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# PostgreSQL refuses to run as root: as root, run its tools as the postgres user.
as_postgres() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

[[ -x "$pg_bin/initdb" ]] || { echo "no PostgreSQL server binaries found"; exit 1; }
mkdir -p "$pg_dir"
[[ $(id -u) -ne 0 ]] || chown postgres:postgres "$pg_dir"
as_postgres "$pg_bin/initdb" -D "$pg_dir/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$work/initdb.log" 2>&1 ||
  { cat "$work/initdb.log"; exit 1; }
# The standalone server's own settings: durable commits, as in production.
start="$pg_bin/pg_ctl -D $pg_dir/data -l $pg_dir/log -w start -o"
database=
for _ in 1 2 3 4 5 6 7 8; do
  pg_port=$((20000 + RANDOM % 30000))
  if as_postgres $start "-c listen_addresses=127.0.0.1 -p $pg_port -k $pg_dir -c fsync=on" >/dev/null 2>&1; then
    database="postgresql://postgres@127.0.0.1:$pg_port/postgres"
    break
  fi
done
[[ -n "$database" ]] || { cat "$pg_dir/log"; exit 1; }

restart="$work/restart.sh"
{
  echo '#!/usr/bin/env bash'
  echo 'set -e'
  # An immediate stop is a crash: no checkpoint, the log is replayed at the next start.
  pre=
  [[ $(id -u) -ne 0 ]] || pre="runuser -u postgres --"
  echo "$pre $pg_bin/pg_ctl -D $pg_dir/data -m immediate -w stop >/dev/null"
  echo "$pre $start \"-c listen_addresses=127.0.0.1 -p $pg_port -k $pg_dir -c fsync=on\" >/dev/null"
} >"$restart"
chmod 755 "$restart"

PENDULA_TEST_POSTGRES=$database PENDULA_TEST_POSTGRES_RESTART=$restart "$@"
