#!/usr/bin/env bash
# The real program in real X windows: the main window titled "Wordlark" with
# its menus; Help › Help and Help › About open their windows and their buttons
# close them; F4 ends the program with exit status 0. Screenshots of each step
# go to the output folder.
# Usage: real_window.sh <wordlark executable> <output folder>
set -euo pipefail
exe=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
# The program reaches for speech at start; no speech daemon may start here with
# its shipped configuration (it hangs without a sound device).
mkdir -p "$work/config/speech-dispatcher"
echo DisableAutoSpawn >"$work/config/speech-dispatcher/speechd.conf"
export PULSE_SERVER="unix:$work/runtime/no-sound-server"
unset QT_QPA_PLATFORM
export EXE="$exe" OUT="$out"

timeout 100 xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  fail() { echo "$1"; kill "$pid" 2>/dev/null; exit 1; }
  # Waits for a window whose title matches $1 and prints its id.
  window() {
    for _ in $(seq 100); do
      id=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
      [ -n "$id" ] && { echo "$id"; return 0; }
      sleep 0.1
    done
    return 1
  }
  gone() {
    for _ in $(seq 50); do
      xdotool search --name "$1" >/dev/null 2>&1 || return 0
      sleep 0.1
    done
    return 1
  }
  click_in() { # window id, x, y inside it
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + $2)) $((Y + $3)) click 1
  }

  "$EXE" & pid=$!
  main=$(window "^Wordlark$") || fail "no window titled Wordlark"
  sleep 0.5
  import -window root "$OUT/main_window.png" || true

  xdotool windowfocus "$main" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+question
  help=$(window "^Help$") || fail "Ctrl+? did not open the Help window"
  sleep 0.3
  import -window root "$OUT/help_window.png" || true
  click_in "$help" 300 368
  gone "^Help$" || fail "Close did not close the Help window"

  # Help menu title, then its second entry.
  click_in "$main" 97 -10
  sleep 0.3
  xdotool key Down Down Return
  about=$(window "^About:    Wordlark$") || fail "Help › About did not open the About window"
  sleep 0.3
  import -window root "$OUT/about_window.png" || true
  click_in "$about" 188 230
  gone "^About:" || fail "Ok did not close the About window"

  xdotool windowfocus "$main" 2>/dev/null || true
  xdotool key --clearmodifiers F4
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then fail "F4 did not end the program"; fi
  wait "$pid"; status=$?
  echo "exit status $status"
  exit "$status"
'
