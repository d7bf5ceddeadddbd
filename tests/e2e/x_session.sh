# Sourced inside an X session (own_display.sh with dbus-run-session) by the
# real-window tests: a window manager and the accessibility bus, and the
# helpers that find windows and controls and click them. Expects ACCESSIBLE
# (accessible.py), OUT (the output folder) and FAILURE_NAME (a name for the
# files a failure leaves there); sets wm, bus and, once started, pid.

wm= bus= pid=

# Ends the test with a message, leaving the accessibility tree and a
# screenshot behind.
fail() {
  echo "$1"
  timeout 20 "$ACCESSIBLE" --timeout 2 dump wordlark >"$OUT/${FAILURE_NAME}_accessible_tree.txt" 2>&1 || true
  import -window root "$OUT/${FAILURE_NAME}_failure.png" 2>/dev/null || true
  stop_session
  exit 1
}

start_session() {
  openbox >"$OUT/${FAILURE_NAME}_openbox.log" 2>&1 & wm=$!
  # A loaded machine can take seconds to start it; a program started before
  # it would map its window unmanaged.
  local waited
  for waited in $(seq 300); do
    # Now and then it ends at once, not reaching a display just made.
    kill -0 "$wm" 2>/dev/null || { openbox >>"$OUT/${FAILURE_NAME}_openbox.log" 2>&1 & wm=$!; }
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    [ "$waited" -lt 300 ] || fail "openbox did not start within 30 s"
    sleep 0.1
  done
  if [ -x /usr/libexec/at-spi-bus-launcher ]; then
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & bus=$!
    sleep 0.5
  fi
}

stop_session() {
  for helper in $pid $wm $bus; do kill "$helper" 2>/dev/null; done
}

# Waits for a shown window whose title matches $1 (for $2 tenths of a second,
# 100 when not given) and prints its id.
window() {
  for _ in $(seq "${2:-100}"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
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

# Answers every OK message the program shows, keeping a screenshot of each
# as ${FAILURE_NAME}_message_<$1>_<n>.png; fails after five in a row.
answer_messages() {
  local n=0
  while timeout 5 "$ACCESSIBLE" --timeout 2 centre wordlark "push button:OK" >/dev/null 2>&1; do
    n=$((n + 1))
    import -window root "$OUT/${FAILURE_NAME}_message_$1_$n.png" || true
    click "push button:OK" || break
    sleep 0.5
    [ "$n" -lt 5 ] || fail "$1: message after message"
  done
}

# Clicks what the steps after $1 name until a window titled $1 shows, and
# prints its id: on a loaded machine a click can be lost before the program
# takes it. A click made again while the window opens lands outside it.
click_until_window() {
  local title=$1 id
  shift
  for _ in 1 2 3; do
    click "$@" || return 1
    id=$(window "$title" 150) && { echo "$id"; return 0; }
  done
  return 1
}

# Presses keys in window $1.
keys_to() {
  local target=$1
  shift
  xdotool windowactivate --sync "$target" 2>/dev/null || xdotool windowfocus "$target" 2>/dev/null || true
  xdotool key --clearmodifiers "$@"
}

# Presses F4 in window $1 and expects the program to end with status 0.
quit_with_f4() {
  keys_to "$1" F4
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then fail "F4 did not end the program"; fi
  wait "$pid"; status=$?
  pid=
  stop_session
  echo "exit status $status"
  return "$status"
}
