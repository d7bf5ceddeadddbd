#!/usr/bin/env bash
# Sets up, builds and starts Wordlark.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Only the program and the picture reader module it loads: the tests,
# benchmarks and fuzzers wait for scripts/test.sh.
"$root/scripts/setup.sh" "$root/build" wordlark wordlark_magick
exec "$root/build/bin/wordlark" "$@"
