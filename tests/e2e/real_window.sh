#!/usr/bin/env bash
# The real program in real X windows: the main window titled "Wordlark" with
# its menus; Ctrl+? and Help › About open their windows and their buttons
# close them; F4 ends the program with exit status 0. Menus and buttons are
# found by name in the accessibility tree, as a screen reader finds them, and
# clicked where they are; screenshots of each step go to the output folder.
# Usage: real_window.sh <wordlark executable> <output folder>
set -euo pipefail
exe=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM
# The toolkit offers its accessibility tree only when asked or when a screen
# reader runs; a session bus of our own carries it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export EXE="$exe" OUT="$out" ACCESSIBLE="$here/accessible.py"

timeout 100 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
  set -u
  fail() {
    echo "$1"
    timeout 20 "$ACCESSIBLE" --timeout 2 dump wordlark >"$OUT/accessible_tree.txt" 2>&1 || true
    import -window root "$OUT/failure.png" 2>/dev/null || true
    kill "$pid" 2>/dev/null
    exit 1
  }
  # Waits for a window whose title matches $1 and prints its id.
  window() {
    for _ in $(seq 100); do
      id=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
      [ -n "$id" ] && { echo "$id"; return 0; }
      sleep 0.1
    done
    return 1
  }
  # Clicks the centre of what the steps name (see accessible.py).
  click() {
    at=$(timeout 20 "$ACCESSIBLE" centre wordlark "$@") || return 1
    xdotool mousemove $at click 1
  }
  gone() { timeout 20 "$ACCESSIBLE" gone wordlark "$1"; }

  "$EXE" & pid=$!
  main=$(window "^Wordlark$") || fail "no window titled Wordlark"
  timeout 20 "$ACCESSIBLE" centre wordlark ":Wordlark" "menu bar:" >/dev/null ||
    fail "the main window and its menu bar are not in the accessibility tree"
  import -window root "$OUT/main_window.png" || true

  xdotool windowfocus "$main" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+question
  window "^Help$" >/dev/null || fail "Ctrl+? did not open the Help window"
  import -window root "$OUT/help_window.png" || true
  click ":Help" "push button:Close" || fail "the Help window has no button named Close"
  gone "Help" || fail "Close did not close the Help window"

  click "menu bar:" "menu item:Help" || fail "the menu bar has no menu named Help"
  click "menu item:Help" "menu item:About" || fail "the Help menu shows no entry named About"
  window "^About:    Wordlark$" >/dev/null || fail "Help › About did not open the About window"
  import -window root "$OUT/about_window.png" || true
  click ":About:    Wordlark" "push button:Ok" || fail "the About window has no button named Ok"
  gone "About:    Wordlark" || fail "Ok did not close the About window"

  xdotool windowfocus "$main" 2>/dev/null || true
  xdotool key --clearmodifiers F4
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then fail "F4 did not end the program"; fi
  wait "$pid"; status=$?
  echo "exit status $status"
  exit "$status"
'
