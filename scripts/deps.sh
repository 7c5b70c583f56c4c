#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, and only those that are missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build clang libclang-rt-14-dev
  libbox2d-dev rapidjson-dev zlib1g-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libstb-dev fonts-dejavu-core
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri xvfb x11-utils
  libopenal-dev libvorbis-dev python3 sox libsox-fmt-all librsvg2-bin
  libboost1.81-dev libssl-dev libsqlite3-dev libpq-dev postgresql libdeflate-dev libjemalloc-dev
  libgtest-dev libgmock-dev libbenchmark-dev libicu-dev
)
# `deps.sh --test` adds what only the tests use: the Debian packaging checks, and the mouse, screenshot and
# picture tools for trying the game under Xvfb, and headless Chromium with its driver, Selenium and promtool for
# the web pages.
if [[ "${1:-}" == "--test" ]]; then
  PACKAGES+=(dpkg-dev lintian systemd desktop-file-utils appstream xdotool x11-apps netpbm
             chromium chromium-driver python3-selenium prometheus)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
