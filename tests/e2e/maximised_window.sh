#!/usr/bin/env bash
# The main window as the user meets it on the first start after the display
# and the window manager (openbox) start, as at a login: each of several
# starts gets a display and a window manager of its own. On each, the window
# opens maximised and stays so; the user's restore (a double-click on the title
# bar) gives the board its designed size, 835 x 533 below the menu bar, and
# maximising fills the screen again, twice over.
# Then, on a damaged store: while the message that says so is up, the board
# behind it is laid out for the maximised window (the Speak button where the
# elastic layout puts it for that size) and shown so on screen, as it is
# once the message is gone.
# Last, without a window manager the window fills the screen all the same.
# Sizes are read as the desktop (X) and assistive technology (AT-SPI) tell
# them. Screenshots go to the output folder.
# Usage: maximised_window.sh <wordlark executable> <output folder> [starts, 5 when not given]
set -euo pipefail
exe=$1
out=$2
starts=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset QT_QPA_PLATFORM
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export EXE="$exe" OUT="$out" E2E="$here" ACCESSIBLE="$here/accessible.py"

source "$here/private_home.sh"
# A home of its own for $1: the starts of one home are the same user's logins.
use_home() { private_home "$work/$1"; }

# What each session below shares: the main window's size and state as the
# desktop and assistive technology tell them, and the title bar's place.
export HELPERS='
  source "$E2E/x_session.sh"
  read -r screen_width screen_height < <(xwininfo -root | awk "/Width:/ {w=\$2} /Height:/ {h=\$2} END {print w, h}")
  # The board: the area below the menu bar, as "x y width height".
  board() { timeout 20 "$ACCESSIBLE" --timeout 5 extents wordlark "frame:Wordlark" "filler:"; }
  speak_button() { timeout 20 "$ACCESSIBLE" --timeout 5 extents wordlark "frame:Wordlark" "push button:Speak"; }
  maximised() {
    local state
    state=$(xprop -id "$main" _NET_WM_STATE)
    [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
  }
  # The main window as X has it, below its title bar: "x y width height".
  client() {
    xwininfo -id "$main" | awk "/Absolute upper-left X:/ {x=\$4} /Absolute upper-left Y:/ {y=\$4}
                                /Width:/ {w=\$2} /Height:/ {h=\$2} END {print x, y, w, h}"
  }
  # Maximised, and the window reaches the right and bottom edges of the
  # screen from its left edge; with $1 "board", the board below the menu bar
  # does too, as assistive technology reads it.
  fills_screen() {
    maximised || return 1
    read -r x y w h <<<"$(client)" || return 1
    ((x == 0 && x + w == screen_width && y + h == screen_height && y < 80)) || return 1
    [ "${1:-}" != board ] && return 0
    read -r x y w h <<<"$(board)" || return 1
    ((x == 0 && x + w == screen_width && y + h == screen_height && y < 80))
  }
  fills_screen_board() { fills_screen board; }
  at_designed_size() {
    ! maximised || return 1
    read -r x y w h <<<"$(board)" || return 1
    ((w == 835 && h == 533))
  }
  # Waits up to $2 tenths of a second for test $1 to hold, however long one
  # test takes.
  until_true() {
    local now=${EPOCHREALTIME/./}
    local deadline=$((now + $2 * 100000))
    while :; do
      "$1" && return 0
      now=${EPOCHREALTIME/./}
      ((now < deadline)) || return 1
      sleep 0.1
    done
  }
  # A double-click in the middle of the title bar: openbox maximises or
  # restores the window, as the user does.
  double_click_title_bar() {
    local left top width height top_extent
    read -r left top width height <<<"$(client)"
    top_extent=$(xprop -id "$main" _NET_FRAME_EXTENTS | sed -n "s/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p")
    xdotool mousemove $((left + width / 2)) $((top - ${top_extent:-20} / 2)) click --repeat 2 --delay 80 1
  }
  # As at a login: the program starts as soon as the window manager is
  # there, with no assistive technology waiting for it (the toolkit starts
  # the accessibility bus itself, which the checks after the start use).
  start_login_session() {
    # A loaded machine can take seconds to start it; a program started before
    # it would map its window unmanaged. Now and then it ends at once, not
    # reaching a display just made: it is started again.
    wm_up() {
      kill -0 "$wm" 2>/dev/null || { openbox >>"$OUT/${FAILURE_NAME}_openbox.log" 2>&1 & wm=$!; }
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
    }
    openbox >"$OUT/${FAILURE_NAME}_openbox.log" 2>&1 & wm=$!
    until_true wm_up 300 || fail "openbox did not start within 30 s"
  }
  describe() {
    echo "state: $(xprop -id "$main" _NET_WM_STATE); window: $(client); board: $(board 2>&1 || true)"
  }
'

# One login: the window opens maximised and stays so, and two restores and
# maximises later still is.
login() { # start number
  FAILURE_NAME=maximised_start_$1 timeout 90 "$here/own_display.sh" -screen 0 1280x800x24 -- dbus-run-session -- bash -c '
    set -u
    eval "$HELPERS"
    start_login_session
    "$EXE" & pid=$!
    main=$(window "^Wordlark$") || fail "no window titled Wordlark"
    until_true fills_screen 50 || fail "the main window did not open maximised: $(describe)"
    # A window that opened maximised stays so once the start-up is over.
    sleep 1
    fills_screen || fail "the main window opened maximised, then was not: $(describe)"
    fills_screen board || fail "the board does not fill the maximised window: $(describe)"
    import -window root "$OUT/${FAILURE_NAME}.png" || true
    for round in 1 2; do
      double_click_title_bar
      until_true at_designed_size 50 || fail "restore $round did not give the board its designed size: $(describe)"
      [ "$round" = 1 ] && { import -window root "$OUT/maximised_restored.png" || true; }
      double_click_title_bar
      until_true fills_screen_board 50 || fail "maximise $round did not fill the screen: $(describe)"
    done
    quit_with_f4 "$main"
  ' || return 1
}

use_home logins
for start in $(seq "$starts"); do
  login "$start" || exit 1
  echo "start $start: maximised; restored to 835 x 533 and maximised again, twice"
done

# A start on a damaged store: the message comes over the board laid out and
# shown for the maximised window.
damaged_store() {
  FAILURE_NAME=damaged_store timeout 90 "$here/own_display.sh" -screen 0 1280x800x24 -- dbus-run-session -- bash -c '
    set -u
    eval "$HELPERS"
    start_login_session
    "$EXE" & pid=$!
    # The message is titled as the main window is; it is the alert.
    ok=$(timeout 30 "$ACCESSIBLE" --timeout 20 centre wordlark "alert:Wordlark" "push button:OK") ||
      fail "no message about the damaged store"
    import -window root "$OUT/damaged_store_message.png" || true
    main=
    for id in $(xdotool search --onlyvisible --name "^Wordlark$"); do
      xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG || main=$id
    done
    [ -n "$main" ] || fail "no main window behind the message"
    # The window manager may set the maximised state a moment after it maps
    # the window, later still on a loaded machine.
    until_true fills_screen_board 50 || fail "behind the message the main window is not maximised: $(describe)"
    # Where the elastic layout puts the Speak button (designed at 595, 51,
    # 199 x 39 on the 835 x 533 board) for the board as it is.
    read -r bx by bw bh <<<"$(board)"
    read -r sx sy sw sh <<<"$(speak_button)" || fail "the board has no Speak button"
    wp=$((bw * 100 / 835)) hp=$((bh * 100 / 533))
    expected="$((bx + 595 * wp / 100)) $((by + 51 * hp / 100)) $((199 * wp / 100)) $((39 * hp / 100))"
    [ "$sx $sy $sw $sh" = "$expected" ] ||
      fail "behind the message the Speak button is at $sx $sy $sw $sh, not laid out for the board ($expected)"
    xdotool mousemove $ok click 1
    # The message is gone when the main window is the only one of its title.
    for _ in $(seq 50); do
      [ "$(xdotool search --onlyvisible --name "^Wordlark$" | wc -l)" = 1 ] && break
      sleep 0.1
    done
    [ "$(xdotool search --onlyvisible --name "^Wordlark$" | wc -l)" = 1 ] || fail "OK did not close the message"
    sleep 0.5
    import -window root "$OUT/damaged_store_after.png" || true
    [ "$(speak_button)" = "$sx $sy $sw $sh" ] || fail "the Speak button moved once the message was gone"
    # What the screen showed of the Speak button under the message is what it
    # shows now.
    crop="${sw}x${sh}+${sx}+${sy}"
    differ=$(compare -metric AE -fuzz 10% "$OUT/damaged_store_message.png[$crop]" "$OUT/damaged_store_after.png[$crop]" null: 2>&1) || true
    [ "$differ" = 0 ] || fail "under the message the screen did not show the Speak button laid out ($differ pixels differ)"
    quit_with_f4 "$main"
  ' || return 1
}

use_home damaged
mkdir -p "$XDG_CONFIG_HOME/WLKE"
head -c 4096 /dev/zero | tr "\0" x >"$XDG_CONFIG_HOME/WLKE/WLKDB.rsd"
damaged_store || exit 1
echo "damaged store: the message came over the board laid out for the maximised window"

# Without a window manager the program sizes the window to the screen itself.
no_window_manager() {
  FAILURE_NAME=no_window_manager timeout 90 "$here/own_display.sh" -screen 0 1280x800x24 -- dbus-run-session -- bash -c '
    set -u
    eval "$HELPERS"
    "$EXE" & pid=$!
    main=$(window "^Wordlark$") || fail "no window titled Wordlark"
    fills() {
      read -r x y w h <<<"$(client)" || return 1
      ((x == 0 && y == 0 && w == screen_width && h == screen_height)) || return 1
      read -r x y w h <<<"$(board)" || return 1
      ((x == 0 && w == screen_width && y + h == screen_height))
    }
    until_true fills 50 || fail "without a window manager the window does not fill the screen: $(describe)"
    import -window root "$OUT/no_window_manager.png" || true
    quit_with_f4 "$main"
  ' || return 1
}

use_home bare
no_window_manager || exit 1
echo "no window manager: the window fills the screen"
