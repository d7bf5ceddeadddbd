#!/usr/bin/env bash
# Runs a command on an X display of its own: Xvfb binds the first free display
# number itself and tells it (-displayfd), so tests started side by side never
# meet on one, as they can when each picks a number by looking for lock files
# (xvfb-run -a). The server ends with the command, whose status this returns.
# A server that is ending removes its display's socket after others may see
# the number free: so no server of these tests starts while one of them ends.
# Usage: own_display.sh [Xvfb options] -- command [arguments]
set -euo pipefail
options=()
while (($#)) && [[ $1 != -- ]]; do options+=("$1"); shift; done
[[ ${1:-} == -- ]] || { echo "usage: own_display.sh [Xvfb options] -- command [arguments]" >&2; exit 2; }
shift

dir=$(mktemp -d)
exec {turn}>>"${TMPDIR:-/tmp}/wordlark-test-displays.lock"
xvfb=
cleanup() {
  if [[ -n $xvfb ]]; then
    flock "$turn"
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    flock -u "$turn"
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

mkfifo "$dir/display"
# No TCP listener, and no other client: only this user's local connections.
flock "$turn"
Xvfb -displayfd 3 -nolisten tcp "${options[@]}" 3>"$dir/display" 2>"$dir/xvfb.log" {turn}>&- &
xvfb=$!
# The number comes once the server takes connections; nothing comes, only
# the end of the pipe, when it fails to start.
number=
read -r -t 30 number <"$dir/display" || true
flock -u "$turn"
if [[ -z $number ]]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
unset XAUTHORITY
status=0
"$@" {turn}>&- || status=$?
exit "$status"
