#!/usr/bin/env bash
# The real program in real X windows, under a window manager (openbox): the
# main window titled "Wordlark" with its menus; Help › Help and Help › About
# open their windows and their buttons close them; F4 ends the program with
# exit status 0. Each window's title as the desktop shows it (_NET_WM_NAME) is
# exactly the designed one, and About and Help ask the window manager for
# exactly their designed boxes (Motif hints). Screenshots of each step go to
# the output folder.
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
export EXE="$exe" OUT="$out" ATSPI_WINDOWS="$(dirname "$0")/atspi_windows.py"

# With the accessibility bus at hand, the windows are also read as assistive
# technology reads them: a window as a "frame", a modal one as a "dialog".
session=()
if [ -x /usr/libexec/at-spi-bus-launcher ] && command -v dbus-run-session >/dev/null &&
  /usr/bin/python3 -c "import pyatspi" 2>/dev/null; then
  session=(dbus-run-session --)
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
else
  echo "no accessibility bus: windows not read over AT-SPI"
fi

timeout 100 xvfb-run -a -s "-screen 0 1280x800x24" "${session[@]}" bash -c '
  set -u
  wm= bus= pid=
  fail() {
    echo "$1"
    kill "$pid" 2>/dev/null
    for helper in $wm $bus; do kill "$helper" 2>/dev/null; done
    exit 1
  }
  openbox >"$OUT/openbox.log" 2>&1 & wm=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done

  # Waits for a shown window whose title matches $1 and prints its id.
  window() {
    for _ in $(seq 100); do
      id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
      [ -n "$id" ] && { echo "$id"; return 0; }
      sleep 0.1
    done
    return 1
  }
  gone() {
    for _ in $(seq 50); do
      xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
      sleep 0.1
    done
    return 1
  }
  click_in() { # window id, x, y inside it (its menu bar included)
    local x y
    x=$(xwininfo -id "$1" | sed -n "s/.*Absolute upper-left X: *//p")
    y=$(xwininfo -id "$1" | sed -n "s/.*Absolute upper-left Y: *//p")
    xdotool mousemove $((x + $2)) $((y + $3)) click 1
  }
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

  bus=
  if [ -n "${QT_LINUX_ACCESSIBILITY_ALWAYS_ON:-}" ]; then
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & bus=$!
    sleep 0.5
  fi
  # The shown window of that role and name, as AT-SPI tells it.
  expect_announced() { # role, name
    [ -n "$bus" ] || return 0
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
  sleep 0.5
  import -window root "$OUT/main_window.png" || true

  click_in "$main" 61 10
  sleep 0.4
  import -window root "$OUT/edit_menu.png" || true
  xdotool key Escape
  sleep 0.2

  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus "$main" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+question
  help=$(window "^Help$") || fail "Ctrl+? did not open the Help window"
  expect_title "$help" "Help"
  expect_boxes "$help" Help 1
  expect_announced frame "Help"
  sleep 0.3
  import -window root "$OUT/help_window.png" || true
  click_in "$help" 300 368
  gone "^Help$" || fail "Close did not close the Help window"

  # Help menu title, then its second entry.
  click_in "$main" 97 10
  sleep 0.3
  xdotool key Down Down Return
  about=$(window "^About:    Wordlark$") || fail "Help › About did not open the About window"
  expect_title "$about" "About:    Wordlark"
  expect_boxes "$about" About 0
  expect_announced dialog "About:    Wordlark"
  xprop -id "$about" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
    fail "the About window is not a dialog to the window manager"
  sleep 0.3
  import -window root "$OUT/about_window.png" || true
  click_in "$about" 188 230
  gone "^About:" || fail "Ok did not close the About window"

  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus "$main" 2>/dev/null || true
  xdotool key --clearmodifiers F4
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then fail "F4 did not end the program"; fi
  wait "$pid"; status=$?
  for helper in $wm $bus; do kill "$helper" 2>/dev/null; done
  echo "exit status $status"
  exit "$status"
'
