#!/usr/bin/env bash
# Runs speech_bench inside a private PulseAudio null sink and a test-configured
# speech-dispatcher, both stopped by their process ids afterwards.
# Usage: bench/speech_bench.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
source "$root/tests/e2e/sound_sandbox.sh"
trap 'sandbox_stop; rm -rf "$work"' EXIT
sandbox_start "$work" dispatcher
timeout 300 "$build/bin/speech_bench"
