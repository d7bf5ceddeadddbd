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
export EXE="$exe" OUT="$out" WORK="$work" E2E="$here" ACCESSIBLE="$here/accessible.py"
words="Hello from the test"
export WORDS="$words"

timeout 110 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
  set -u
  FAILURE_NAME=edit_board
  source "$E2E/x_session.sh"
  recorder=
  start_session
  switch_mode() { keys_to "$main" ctrl+e; }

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
  kill "$recorder"; wait "$recorder" 2>/dev/null
  import -window root "$OUT/after_edit.png" || true

  quit_with_f4 "$main" || fail "the program ended with a failure"
'

stored=$(sqlite3 "$work/config/WLKE/WLKDB.rsd" "select Text from Pictures where ID = 1")
[ "$stored" = "$words" ] || { echo "the store holds \"$stored\" for cell 1, not \"$words\""; exit 1; }
peak=$(sox "$work/heard.wav" -n stat 2>&1 | sed -n "s/^Maximum amplitude: *//p")
echo "cell 1 stored as \"$stored\"; loudest sample heard: $peak"
awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || { echo "nothing was heard when the cell was pressed"; exit 1; }
