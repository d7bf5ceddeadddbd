#!/usr/bin/env bash
# An install into a temporary prefix runs from there and finds its pictures:
# its first start fills the new picture store with the shipped default picture.
# Usage: install.sh <build folder>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/wordlark share/wordlark/AddPicture.JPG share/wordlark/WLKLogoSM.jpg \
         share/applications/wordlark.desktop share/icons/hicolor/scalable/apps/wordlark.svg; do
  [[ -f $prefix/$f ]] || { echo "not installed: $f"; exit 1; }
done

mkdir -p "$prefix/config" "$prefix/runtime"
chmod 700 "$prefix/runtime"
export HOME=$prefix XDG_CONFIG_HOME=$prefix/config XDG_RUNTIME_DIR=$prefix/runtime QT_QPA_PLATFORM=offscreen
# The program reaches for speech at start; no speech daemon may start here with
# its shipped configuration (it hangs without a sound device).
mkdir -p "$prefix/config/speech-dispatcher"
echo DisableAutoSpawn >"$prefix/config/speech-dispatcher/speechd.conf"
export PULSE_SERVER="unix:$prefix/runtime/no-sound-server"
store=$prefix/config/WLKE/WLKDB.rsd
"$prefix/bin/wordlark" & pid=$!
for _ in $(seq 100); do [[ -f $store ]] && break; sleep 0.1; done
kill "$pid"; wait "$pid" 2>/dev/null || true
[[ -f $store ]] || { echo "the installed program made no store"; exit 1; }

pictures=$(sqlite3 "$store" "select count(*) from Pictures where length(Pic) > 0")
[[ $pictures == 154 ]] || { echo "$pictures of 154 cells have the shipped picture"; exit 1; }
echo "installed program found its pictures"
