#!/usr/bin/env bash
# The system's speech heard on a PulseAudio null sink: first through espeak-ng
# in-process with no speech daemon, then through a speech-dispatcher with a
# test configuration. Both servers are private to this run, stopped and
# started again when the helper asks, and stopped by their process ids.
# Usage: speech_null_sink.sh <speech_e2e executable>
set -euo pipefail
helper=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/sound_sandbox.sh"
trap 'sandbox_stop; rm -rf "$work"' EXIT

# Runs the helper in mode $1, doing what it asks between its checks. It fails
# too when the user is told that nothing can be heard: in the program that is
# a message over the board, which every later press goes under.
run_helper() {
  local line answer told=0 pid from to
  rm -f "$work/to" "$work/from"
  mkfifo "$work/to" "$work/from"
  timeout 60 "$helper" "$1" <"$work/to" >"$work/from" 2>&1 &
  pid=$!
  exec {to}>"$work/to" {from}<"$work/from"
  while IFS= read -r line <&"$from"; do
    answer=done
    case $line in
      "@ sound off") sandbox_pulse_stop ;;
      "@ sound on") sandbox_pulse_start || answer=failed ;;
      "@ daemon off") sandbox_speechd_stop ;;
      "@ daemon on") sandbox_speechd_start || answer=failed ;;
      *"cannot speak"*) echo "FAILED: the user was told: $line"; told=1; continue ;;
      *) echo "$line"; continue ;;
    esac
    echo "$answer" >&"$to"
  done
  exec {to}>&- {from}<&-
  wait "$pid" && [[ $told == 0 ]]
}

status=0
sandbox_start "$work/local"
echo "== espeak-ng in-process, no speech daemon"
run_helper local || status=1
sandbox_stop

sandbox_start "$work/dispatcher" dispatcher
echo "== speech-dispatcher"
run_helper dispatcher || status=1
sandbox_stop
exit $status
