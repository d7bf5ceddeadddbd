#!/usr/bin/env bash
# Editing the board with real input events, under a window manager: Ctrl+E,
# Tab from the text area through what edit mode shows, a click on the first
# cell; in the picture setup dialog a file that is no picture, then a blue
# JPEG, each typed into the real file dialog's name field, the preview's
# pixels checked after each; new words typed, Save Changes, Ctrl+E, and a
# click on the same cell. The store then holds the new words and the blue
# picture, and the cell says the words aloud on a private PulseAudio null
# sink. Controls are found by name in the accessibility tree. Screenshots of
# the dialogs go to the output folder.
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
convert -size 600x400 xc:blue "$work/blue.jpg"
echo "a shopping list, not a picture" >"$work/notes.png"

timeout 110 "$here/own_display.sh" -screen 0 1280x800x24 -- dbus-run-session -- bash -c '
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
  # Speak, Stop and Clear are hidden: Tab goes from the text area to Edit
  # Tabs and the tabs.
  click ":Wordlark" "text:Text Area" || fail "the main window has no text area named Text Area"
  for next in "push button:Edit Tabs" "page tab list:Tab 1" "text:Text Area"; do
    keys_to "$main" Tab
    timeout 20 "$ACCESSIBLE" focused wordlark ":Wordlark" "$next" || fail "Tab in edit mode did not move on to $next"
  done
  setup=$(click_until_window "^Setup Picture$" ":Wordlark" "push button:Add Text Here") ||
    fail "a click on a cell named Add Text Here in edit mode opened no picture setup dialog"
  sleep 0.3
  import -window root "$OUT/setup_picture_dialog.png" || true

  # The colour at x y of a screenshot, as "r g b".
  colour_at() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]\n" info:; }
  # Five points of the preview: its centre and 60 pixels left, right, up and down.
  preview_colours() {
    local shot=$1 cx cy
    read -r cx cy <<<"$(timeout 20 "$ACCESSIBLE" centre wordlark ":Setup Picture" "image:Picture preview")" || return 1
    for d in "0 0" "-60 0" "60 0" "0 -40" "0 40"; do
      set -- $d
      colour_at "$shot" $((cx + $1)) $((cy + $2))
    done
  }
  # Chooses a file in the real open-file dialog by typing its path.
  choose_file() {
    click ":Setup Picture" "push button:Change Picture" || fail "the dialog has no Change Picture button"
    chooser=$(window "^Open$") || fail "Change Picture opened no file dialog"
    sleep 0.3
    keys_to "$chooser" ctrl+a
    xdotool type --delay 10 "$1"
    xdotool key Return
  }

  choose_file "$WORK/notes.png"
  click "push button:OK" || fail "no message told that the file is no picture"
  sleep 0.5
  import -window root "$OUT/preview_after_no_picture.png" || true
  [ "$(preview_colours "$OUT/preview_after_no_picture.png" | sort -u | wc -l)" = 1 ] \
    || fail "after a file that is no picture the preview still shows a picture"

  choose_file "$WORK/blue.jpg"
  sleep 1
  import -window root "$OUT/preview_after_jpeg.png" || true
  while read -r r g b; do
    [ "$r" -lt 40 ] && [ "$g" -lt 40 ] && [ "$b" -gt 200 ] || fail "the preview does not show the chosen blue picture ($r $g $b)"
  done < <(preview_colours "$OUT/preview_after_jpeg.png" || echo "no preview")
  click ":Setup Picture" "push button:Clear Text" || fail "the dialog has no Clear Text button"
  click ":Setup Picture" "text:Words" || fail "the dialog has no text area named Words"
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
sqlite3 "$work/config/WLKE/WLKDB.rsd" "select writefile('$work/stored.png', Pic) from Pictures where ID = 1" >/dev/null
picture=$(convert "$work/stored.png" -format "%w x %h, %[fx:int(255*p{300,200}.b)]" info:)
[[ $picture =~ ^600\ x\ 400,\ 25[0-5]$ ]] || { echo "the store holds a picture of $picture for cell 1, not the blue 600 x 400"; exit 1; }
peak=$(sox "$work/heard.wav" -n stat 2>&1 | sed -n "s/^Maximum amplitude: *//p")
echo "cell 1 stored as \"$stored\"; loudest sample heard: $peak"
awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || { echo "nothing was heard when the cell was pressed"; exit 1; }
