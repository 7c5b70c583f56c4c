#!/usr/bin/env bash
# Builds the two Debian packages from a finished build tree, checks their contents and metadata, installs
# them into a scratch root with dpkg, and runs the installed programs from there.
#   check_packages.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pendula-packages-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB -B "$work/debs" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
game=$(ls "$work"/debs/pendula_*.deb)
server=$(ls "$work"/debs/pendula-server_*.deb)

# Metadata: names, dependencies found from the linked libraries, the server's conffiles and scripts.
[[ $(dpkg-deb -f "$game" Package) == pendula ]] || fail "game package name"
[[ $(dpkg-deb -f "$server" Package) == pendula-server ]] || fail "server package name"
dpkg-deb -f "$game" Depends | grep -q 'libsdl2-2.0-0' || fail "game depends on SDL2"
dpkg-deb -f "$server" Depends | grep -q 'libsqlite3-0' || fail "server depends on SQLite"
dpkg-deb -f "$server" Depends | grep -q 'libpq5' || fail "server depends on libpq"
dpkg-deb -e "$server" "$work/server-control"
grep -qx '/etc/pendula-server/config.json' "$work/server-control/conffiles" || fail "config.json is no conffile"
for script in postinst prerm postrm; do [[ -x "$work/server-control/$script" ]] || fail "$script"; done

# Contents.
dpkg-deb -c "$game" | awk '{print $6}' | sed 's|^\./||' >"$work/game.list"
dpkg-deb -c "$server" | awk '{print $6}' | sed 's|^\./||' >"$work/server.list"
for path in usr/bin/pendula usr/bin/pendula-tool usr/share/pendula/config.json usr/share/pendula/level0.json \
            usr/share/pendula/texts/text_en.json usr/share/pendula/texts/text_ru.json usr/share/pendula/HD/ui.plist \
            usr/share/pendula/FHD/ui.plist usr/share/pendula/seeds/seed_0.json \
            usr/share/applications/org.pendula.Pendula.desktop usr/share/metainfo/org.pendula.Pendula.metainfo.xml \
            usr/share/icons/hicolor/48x48/apps/pendula.png usr/share/icons/hicolor/256x256/apps/pendula.png \
            usr/share/icons/hicolor/scalable/apps/pendula.svg usr/share/doc/pendula/copyright; do
  grep -qx "$path" "$work/game.list" || fail "game package lacks $path"
done
grep -q '^usr/share/pendula/sounds/.*\.ogg$' "$work/game.list" || fail "game package lacks sounds"
grep -q '^usr/share/pendula/shaders/' "$work/game.list" || fail "game package lacks shaders"
for path in usr/bin/pendula-server lib/systemd/system/pendula-server.service etc/pendula-server/config.json \
            etc/default/pendula-server usr/share/pendula-server/seeds/seed_0.json usr/share/doc/pendula-server/copyright; do
  grep -qx "$path" "$work/server.list" || fail "server package lacks $path"
done
if grep -q '^usr/bin/pendula-server$' "$work/game.list"; then fail "the server is in the game package"; fi

# Lintian: warnings are reported, errors fail.
# Its scratch databases go into the work folder too.
TMPDIR="$work" lintian --tag-display-limit 0 "$game" "$server" >"$work/lintian.log" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian.log" || true
if grep -q '^E:' "$work/lintian.log"; then fail "lintian errors"; fi

# Install into a scratch root: no chroot, no dependency check (the libraries are this machine's).
root="$work/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-script-chrootless --force-depends --log=/dev/null \
     -i "$game" "$server" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }

# The desktop entry and the AppStream description, by their own validators where they are installed.
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/org.pendula.Pendula.desktop" || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.pendula.Pendula.metainfo.xml" || fail "metainfo"
fi

# The unit: systemd's own check, with the program path pointing into the scratch root.
if command -v systemd-analyze >/dev/null; then
  sed "s|/usr/bin/pendula-server|$root/usr/bin/pendula-server|" "$root/lib/systemd/system/pendula-server.service" \
      >"$work/pendula-server.service"
  systemd-analyze verify "$work/pendula-server.service" >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "unit"; }
  if [[ -s "$work/verify.log" ]]; then cat "$work/verify.log"; fail "systemd-analyze complains about the unit"; fi
fi

# The installed programs: --help, --version (the packages' version), a bad option in one line with exit 2.
deb_version=$(dpkg-deb -f "$game" Version)
for program in pendula pendula-tool pendula-server; do
  "$root/usr/bin/$program" --help >/dev/null || fail "$program --help"
  version=$("$root/usr/bin/$program" --version)
  [[ "$version" == "$program $deb_version" ]] || fail "$program --version said '$version'"
  code=0
  "$root/usr/bin/$program" --no-such-option >/dev/null 2>"$work/bad.err" || code=$?
  [[ $code == 2 && $(wc -l <"$work/bad.err") == 1 ]] || fail "$program: a bad option gave $code and '$(cat "$work/bad.err")'"
done
# The tool reads the installed package: a text changed there shows.
python3 - "$root/usr/share/pendula/texts/text_en.json" <<'PY'
import json, sys
path = sys.argv[1]
table = json.load(open(path, encoding="utf-8"))
table["ZRK"]["err"]["need_conn"] = "~Pendulainstalled~"
json.dump(table, open(path, "w", encoding="utf-8"), ensure_ascii=False)
PY
said=$("$root/usr/bin/pendula-tool" text eval --lang en '#{ZRK,err,need_conn}')
[[ "$said" == *Pendulainstalled* ]] || fail "pendula-tool text eval read '$said', not the installed table"
"$root/usr/bin/pendula" --help | grep -q "game files: $root/usr/share/pendula" || fail "the game does not use share/pendula"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"
shot="$work/shot.png"
# A real X server when there is one to start (Xvfb picks a free display), SDL's offscreen driver otherwise.
video=(SDL_VIDEODRIVER=offscreen)
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 720x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  [[ -s "$work/display" ]] && video=(DISPLAY=":$(cat "$work/display")" SDL_VIDEODRIVER=x11)
fi
env "${video[@]}" SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null ALSOFT_LOGLEVEL=0 \
  timeout 120 "$root/usr/bin/pendula" --server 127.0.0.1:9 --screenshot "$shot" --frames 60 >"$work/game.log" 2>&1 ||
  { cat "$work/game.log"; fail "the installed game"; }
python3 - "$shot" <<'PY' || fail "the screenshot is blank"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
pos, idat = 8, b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IDAT":
        idat += data[pos + 8:pos + 8 + length]
    pos += 12 + length
pixels = zlib.decompress(idat)
sys.exit(0 if len(set(pixels)) > 32 else 1)
PY
echo "packages checked: $(basename "$game") $(basename "$server")"
