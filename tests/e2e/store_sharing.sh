#!/usr/bin/env bash
# The real program on a board of photos while another program (the sqlite3
# shell) deletes a row of it: two edits through the real dialogs, each
# answered by what the program tells, then F4. The second edit is in the
# store, and so are the first one's words. Controls are found by name in the
# accessibility tree; screenshots go to the output folder.
# Usage: store_sharing.sh <wordlark executable> <output folder>
set -euo pipefail
exe=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/private_home.sh"
private_home "$work"
unset QT_QPA_PLATFORM
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export EXE="$exe" OUT="$out" WORK="$work" E2E="$here" ACCESSIBLE="$here/accessible.py"
export STORE="$work/config/WLKE/WLKDB.rsd"
# A photo: grain over the whole frame compresses as poorly as a real one.
convert -size 1600x1200 xc:gray +noise Random "$work/photo.png"

timeout 140 "$here/own_display.sh" -screen 0 1280x800x24 -- dbus-run-session -- bash -c '
  set -u
  FAILURE_NAME=store_sharing
  source "$E2E/x_session.sh"

  # The first start makes the store; it then becomes a board of photos with
  # words of their own.
  start_session
  "$EXE" & pid=$!
  main=$(window "^Wordlark$") || fail "no window titled Wordlark"
  quit_with_f4 "$main" || fail "the first start did not end cleanly"
  sqlite3 "$STORE" "update Pictures set Pic = readfile('\''$WORK/photo.png'\''), Text = '\''cell '\'' || ID" \
    || fail "sqlite3 could not make the photo board"

  start_session
  "$EXE" & pid=$!
  main=$(window "^Wordlark$") || fail "no window titled Wordlark"
  timeout 20 "$ACCESSIBLE" centre wordlark ":Wordlark" "push button:cell 3" >/dev/null || fail "the photo board did not open"
  sqlite3 -cmd ".timeout 5000" "$STORE" "delete from Pictures where ID = 3" || fail "sqlite3 could not delete row 3"

  edit_words() {
    # The board, reading itself again once the other program changed the
    # store, may have told what it found first: that message is answered.
    answer_messages "$1_before"
    # Its row deleted, the cell read again has no words to be named by.
    local name="cell $1"
    timeout 10 "$ACCESSIBLE" --timeout 3 centre wordlark ":Wordlark" "push button:$name" >/dev/null 2>&1 ||
      name="Picture without words"
    click_until_window "^Setup Picture$" ":Wordlark" "push button:$name" >/dev/null ||
      fail "a click on cell $1 in edit mode opened no picture setup dialog"
    click ":Setup Picture" "push button:Clear Text" || fail "the dialog has no Clear Text button"
    click ":Setup Picture" "text:Words" || fail "the dialog has no text area named Words"
    xdotool type --delay 20 "$2"
    click ":Setup Picture" "push button:Save Changes" || fail "the dialog has no Save Changes button"
    gone "Setup Picture" || fail "Save Changes did not close the dialog"
    sleep 1
    answer_messages "$1"
  }

  keys_to "$main" ctrl+e
  timeout 20 "$ACCESSIBLE" centre wordlark ":Wordlark" "label:Edit Mode" >/dev/null || fail "Ctrl+E did not switch to edit mode"
  edit_words 3 "edited three"
  edit_words 7 "edited seven"
  import -window root "$OUT/store_sharing_after_edits.png" || true
  quit_with_f4 "$main" || fail "the program ended with a failure"
'

for id in 3 7; do
  want=$([ "$id" = 3 ] && echo "edited three" || echo "edited seven")
  stored=$(sqlite3 "$STORE" "select Text from Pictures where ID = $id")
  [ "$stored" = "$want" ] || { echo "the store holds \"$stored\" for cell $id, not \"$want\""; exit 1; }
done
echo "cells 3 and 7 stored with their edits after another program deleted row 3"
