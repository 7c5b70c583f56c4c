#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it, with the local game server started beside it.
# Extra arguments go to the game (for example --size 720x1280).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

if [[ -x build/desktop/pendula ]]; then
  exec build/desktop/pendula "$@"
fi
echo "The game window is not built yet; running the headless demo instead."
exec build/tools/pendula-tool demo "$@"
