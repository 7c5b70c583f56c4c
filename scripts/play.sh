#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. When no game server answers on 127.0.0.1:8080, the
# local pendula-server is started there (its database in the XDG data directory) and stopped when the game
# ends. The game talks to 127.0.0.1:8080, its configured server, so its account and settings (the tutorial
# seen, the sound switches) stay from one run to the next. Extra arguments go to the game (for example
# --level 1, --size 720x1280).
# PENDULA_BUILD_DIR picks another build directory (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PENDULA_BUILD_DIR:-build}

scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

host=127.0.0.1 port=8080
server_pid=
stop_server() {
  if [[ -n "$server_pid" ]] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

answers() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }

if ! answers; then
  data="${XDG_DATA_HOME:-$HOME/.local/share}/pendula"
  mkdir -p "$data"
  "$build/server/pendula-server" --bind "$host" --port "$port" --db "$data/server.db" \
    --config "$build/package/config.json" >>"$data/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    answers && break
    kill -0 "$server_pid" 2>/dev/null || { echo "pendula-server did not start; see $data/server.log" >&2; exit 1; }
    sleep 0.1
  done
  echo "pendula-server started on $host:$port (database $data/server.db)"
fi

set +e
"$build/desktop/pendula" "$@"
code=$?
set -e
exit "$code"
