#!/usr/bin/env bash
# The system's speech heard on a PulseAudio null sink: first through espeak-ng
# in-process with no speech daemon, then through a speech-dispatcher with a
# test configuration. Both servers are private to this run and stopped by
# their process ids.
# Usage: speech_null_sink.sh <speech_e2e executable>
set -euo pipefail
helper=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/sound_sandbox.sh"
trap 'sandbox_stop; rm -rf "$work"' EXIT

status=0
sandbox_start "$work/local"
echo "== espeak-ng in-process, no speech daemon"
timeout 60 "$helper" local || status=1
sandbox_stop

sandbox_start "$work/dispatcher" dispatcher
echo "== speech-dispatcher"
timeout 60 "$helper" dispatcher || status=1
sandbox_stop
exit $status
