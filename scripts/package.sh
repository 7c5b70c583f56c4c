#!/usr/bin/env bash
# Builds the two Debian packages, pendula (the game and pendula-tool) and pendula-server, into
# build/packages/ (PENDULA_BUILD_DIR picks another build directory).
#   scripts/package.sh
#   sudo apt install ./build/packages/pendula_*.deb ./build/packages/pendula-server_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PENDULA_BUILD_DIR:-build}

scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
cpack -G DEB -B "$build/packages" --config "$build/CPackConfig.cmake"
rm -rf "$build/packages/_CPack_Packages"
ls -1 "$build"/packages/*.deb
