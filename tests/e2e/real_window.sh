#!/usr/bin/env bash
# The real program in a real X window: it shows a window titled "Wordlark",
# takes a screenshot of it, and ends with exit status 0 when F4 is pressed.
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
unset QT_QPA_PLATFORM
export EXE="$exe" OUT="$out"

timeout 90 xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  "$EXE" & pid=$!
  wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --name "^Wordlark$" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  if [ -z "$wid" ]; then echo "no window titled Wordlark"; kill "$pid"; exit 1; fi
  sleep 0.5
  import -window root "$OUT/main_window.png" || true
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  xdotool key --clearmodifiers F4
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then echo "F4 did not end the program"; kill "$pid"; exit 1; fi
  wait "$pid"; status=$?
  echo "exit status $status"
  exit "$status"
'
