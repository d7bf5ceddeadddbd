#!/usr/bin/env bash
# The real program in real X windows, under a window manager (openbox): the
# main window titled "Wordlark" with its menus, and Tab from its text area
# through Clear, Stop, Speak and the tabs; Ctrl+? and Help › About open their
# windows and their buttons close them; F4 ends the program with exit status
# 0. Menus and buttons are found by name in the accessibility tree, as a
# screen reader finds them, and clicked where they are. Each window's title
# as the desktop shows it (_NET_WM_NAME) is exactly the designed one, About
# and Help ask the window manager for exactly their designed boxes (Motif
# hints), and assistive technology reads each window by its role. Screenshots
# of each step go to the output folder.
# Usage: real_window.sh <wordlark executable> <output folder>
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
# The toolkit offers its accessibility tree only when asked or when a screen
# reader runs; a session bus of our own carries it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export EXE="$exe" OUT="$out" E2E="$here" ACCESSIBLE="$here/accessible.py" ATSPI_WINDOWS="$here/atspi_windows.py"

timeout 100 "$here/own_display.sh" -screen 0 1280x800x24 -- dbus-run-session -- bash -c '
  set -u
  FAILURE_NAME=real_window
  source "$E2E/x_session.sh"
  start_session
  # The title the desktop shows must be the designed one, nothing appended.
  expect_title() { # window id, designed title
    shown=$(xprop -id "$1" _NET_WM_NAME | sed -n "s/^_NET_WM_NAME(UTF8_STRING) = \"\(.*\)\"$/\1/p")
    [ "$shown" = "$2" ] || fail "window titled \"$shown\", designed \"$2\""
  }
  # Motif hints: flags, functions, decorations. Functions: 0x8 minimise,
  # 0x10 maximise, 0x20 close; decorations: 0x20 minimise, 0x40 maximise.
  expect_boxes() { # window id, name, minimise box 0/1
    read -r flags functions decorations < <(xprop -id "$1" _MOTIF_WM_HINTS |
      sed -n "s/.*= \(0x[0-9a-f]*\), \(0x[0-9a-f]*\), \(0x[0-9a-f]*\).*/\1 \2 \3/p")
    [ -n "${decorations:-}" ] || fail "$2 has no Motif hints"
    (( (flags & 3) == 3 )) || fail "$2: Motif hints do not name functions and decorations"
    (( (functions & 0x20) )) || fail "$2 has no close box"
    (( !(functions & 0x10) && !(decorations & 0x40) )) || fail "$2 has a maximise box"
    (( !!(functions & 0x8) == $3 && !!(decorations & 0x20) == $3 )) || fail "$2: minimise box is not as designed"
    echo "$2 Motif hints: $flags $functions $decorations"
  }
  # The shown window of that role and name, as AT-SPI tells it.
  expect_announced() { # role, name
    for _ in $(seq 20); do
      timeout 10 /usr/bin/python3 "$ATSPI_WINDOWS" 2>/dev/null | grep -qxF "$1	$2" && return 0
      sleep 0.2
    done
    fail "no $1 named \"$2\" over AT-SPI; read: $(timeout 10 /usr/bin/python3 "$ATSPI_WINDOWS" 2>&1 | tr "\n" ";")"
  }

  "$EXE" & pid=$!
  main=$(window "^Wordlark$") || fail "no window titled Wordlark"
  expect_title "$main" "Wordlark"
  expect_announced frame "Wordlark"
  timeout 20 "$ACCESSIBLE" centre wordlark ":Wordlark" "menu bar:" >/dev/null ||
    fail "the main window and its menu bar are not in the accessibility tree"
  sleep 0.5
  import -window root "$OUT/main_window.png" || true

  # From the text area Tab visits Clear, Stop, Speak and the tabs, and comes
  # back; a screen reader hears each by what it is for.
  click ":Wordlark" "text:Text Area" || fail "the main window has no text area named Text Area"
  for next in "push button:Clear" "push button:Stop" "push button:Speak" "page tab list:Tab 1" "text:Text Area"; do
    keys_to "$main" Tab
    timeout 20 "$ACCESSIBLE" focused wordlark ":Wordlark" "$next" || fail "Tab did not move on to $next"
  done

  click "menu bar:" "menu item:Edit" || fail "the menu bar has no menu named Edit"
  sleep 0.4
  import -window root "$OUT/edit_menu.png" || true
  xdotool key Escape
  sleep 0.2

  # On a loaded machine the menu just closed may still hold the keyboard:
  # it is closed again and the shortcut pressed again until the window shows.
  help=
  for try in 1 2 3 4 5; do
    [ "$try" = 1 ] || xdotool key Escape
    keys_to "$main" ctrl+question
    help=$(window "^Help$" 100) && break
  done
  [ -n "$help" ] || fail "Ctrl+? did not open the Help window"
  expect_title "$help" "Help"
  expect_boxes "$help" Help 1
  expect_announced frame "Help"
  sleep 0.3
  import -window root "$OUT/help_window.png" || true
  click ":Help" "push button:Close" || fail "the Help window has no button named Close"
  gone "Help" || fail "Close did not close the Help window"

  # On a loaded machine a click on the menu can be lost: it is made again.
  about=
  for _ in 1 2 3; do
    click "menu bar:" "menu item:Help" || fail "the menu bar has no menu named Help"
    click "menu item:Help" "menu item:About" || { xdotool key Escape; continue; }
    about=$(window "^About:    Wordlark$" 150) && break
  done
  [ -n "$about" ] || fail "Help › About did not open the About window"
  expect_title "$about" "About:    Wordlark"
  expect_boxes "$about" About 0
  expect_announced dialog "About:    Wordlark"
  xprop -id "$about" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
    fail "the About window is not a dialog to the window manager"
  sleep 0.3
  import -window root "$OUT/about_window.png" || true
  click ":About:    Wordlark" "push button:Ok" || fail "the About window has no button named Ok"
  gone "About:    Wordlark" || fail "Ok did not close the About window"

  quit_with_f4 "$main"
'
