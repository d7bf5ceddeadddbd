#!/usr/bin/env bash
# Editing the board with real input events, under a window manager: Ctrl+E,
# a click on the first cell, new words typed in the picture setup dialog, Save
# Changes, Ctrl+E, and a click on the same cell. The store then holds the new
# words, and the cell says them aloud on a private PulseAudio null sink.
# Controls are found by name in the accessibility tree. Screenshots of both
# dialogs go to the output folder.
# Usage: edit_board.sh <wordlark executable> <output folder>
set -euo pipefail
exe=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
work=$(mktemp -d)
source "$here/sound_sandbox.sh"
trap 'sandbox_stop; rm -rf "$work"' EXIT
sandbox_start "$work"
unset QT_QPA_PLATFORM
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export EXE="$exe" OUT="$out" WORK="$work" ACCESSIBLE="$here/accessible.py"
words="Hello from the test"
export WORDS="$words"

timeout 110 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
  set -u
  wm= bus= pid= recorder=
  fail() {
    echo "$1"
    timeout 20 "$ACCESSIBLE" --timeout 2 dump wordlark >"$OUT/edit_accessible_tree.txt" 2>&1 || true
    import -window root "$OUT/edit_failure.png" 2>/dev/null || true
    for p in $pid $recorder $wm $bus; do kill "$p" 2>/dev/null; done
    exit 1
  }
  openbox >"$OUT/edit_openbox.log" 2>&1 & wm=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  if [ -x /usr/libexec/at-spi-bus-launcher ]; then
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & bus=$!
    sleep 0.5
  fi
  window() {
    for _ in $(seq 100); do
      id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
      [ -n "$id" ] && { echo "$id"; return 0; }
      sleep 0.1
    done
    return 1
  }
  click() {
    at=$(timeout 20 "$ACCESSIBLE" centre wordlark "$@") || return 1
    xdotool mousemove $at click 1
  }
  gone() { timeout 20 "$ACCESSIBLE" gone wordlark "$1"; }
  switch_mode() {
    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus "$main" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+e
  }

  "$EXE" & pid=$!
  main=$(window "^Wordlark$") || fail "no window titled Wordlark"
  timeout 20 "$ACCESSIBLE" centre wordlark ":Wordlark" "label:User Mode" >/dev/null || fail "the board did not open in user mode"

  switch_mode
  timeout 20 "$ACCESSIBLE" centre wordlark ":Wordlark" "label:Edit Mode" >/dev/null || fail "Ctrl+E did not switch to edit mode"
  click ":Wordlark" "push button:Add Text Here" || fail "no picture cell named Add Text Here"
  setup=$(window "^Setup Picture$") || fail "a click on a cell in edit mode opened no picture setup dialog"
  sleep 0.3
  import -window root "$OUT/setup_picture_dialog.png" || true
  click ":Setup Picture" "push button:Clear Text" || fail "the dialog has no Clear Text button"
  click ":Setup Picture" "text:EditFieldSpeech" || fail "the dialog has no text area"
  xdotool type --delay 20 "$WORDS"
  click ":Setup Picture" "push button:Save Changes" || fail "the dialog has no Save Changes button"
  gone "Setup Picture" || fail "Save Changes did not close the dialog"

  click ":Wordlark" "push button:Edit Tabs" || fail "edit mode shows no Edit Tabs button"
  window "^Tab Setup$" >/dev/null || fail "Edit Tabs opened no tab setup dialog"
  sleep 0.3
  import -window root "$OUT/tab_setup_dialog.png" || true
  click ":Tab Setup" "push button:Cancel" || fail "the tab setup dialog has no Cancel button"
  gone "Tab Setup" || fail "Cancel did not close the tab setup dialog"

  switch_mode
  timeout 20 "$ACCESSIBLE" centre wordlark ":Wordlark" "label:User Mode" >/dev/null || fail "Ctrl+E did not return to user mode"
  parecord --device=wl_null.monitor --file-format=wav "$WORK/heard.wav" & recorder=$!
  sleep 0.5
  click ":Wordlark" "push button:$WORDS" || fail "the cell is not named by its new words"
  sleep 3
  kill "$recorder"; wait "$recorder" 2>/dev/null; recorder=
  import -window root "$OUT/after_edit.png" || true

  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool key --clearmodifiers F4
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "F4 did not end the program"
  wait "$pid" || fail "the program ended with a failure"
  for p in $wm $bus; do kill "$p" 2>/dev/null; done
  exit 0
'

stored=$(sqlite3 "$work/config/WLKE/WLKDB.rsd" "select Text from Pictures where ID = 1")
[ "$stored" = "$words" ] || { echo "the store holds \"$stored\" for cell 1, not \"$words\""; exit 1; }
peak=$(sox "$work/heard.wav" -n stat 2>&1 | sed -n "s/^Maximum amplitude: *//p")
echo "cell 1 stored as \"$stored\"; loudest sample heard: $peak"
awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || { echo "nothing was heard when the cell was pressed"; exit 1; }
