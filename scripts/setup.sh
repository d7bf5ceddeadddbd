#!/usr/bin/env bash
# Shared set-up of the README's two commands: installs the Debian packages that
# are missing (as root; otherwise prints the apt-get line and stops),
# configures and builds. Usage: scripts/setup.sh [build folder [target...]]
# With targets, builds only those (and what they need); without, everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
targets=("${@:2}")

packages=(
  g++ cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  qt6-base-dev qt6-image-formats-plugins libgl-dev libxcb1-dev
  libsqlite3-dev sqlite3 zlib1g-dev
  libmagick++-6.q16-dev imagemagick
  libspeechd-dev speech-dispatcher speech-dispatcher-espeak-ng
  libespeak-ng-dev espeak-ng
  libhunspell-dev hunspell-en-us
  libpulse-dev pulseaudio pulseaudio-utils sox
  libgtest-dev xvfb xauth xdotool openbox x11-utils
  dbus dbus-daemon at-spi2-core python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  line="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages. As root, run:" >&2
    echo "  $line" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

werror=OFF
[[ ${CI:-} == true ]] && werror=ON
# Configure's progress goes to a log; its warnings and errors show, and when
# it fails the whole log does too.
mkdir -p "$build"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DWORDLARK_WERROR="$werror" >"$build/configure.log"; then
  cat "$build/configure.log" >&2
  echo "Configuring failed; the log is $build/configure.log" >&2
  exit 1
fi
if ((${#targets[@]})); then
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$build" -j "$(nproc)"
fi
