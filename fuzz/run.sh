#!/usr/bin/env bash
# Configures build-fuzz with clang, builds the fuzzers, and runs each one for a
# bounded time on a copy of its seed corpus. Fails on a crash, a sanitizer
# report, a hang (-timeout) or runaway memory (-rss_limit_mb, -malloc_limit_mb).
# Usage: fuzz/run.sh [seconds per fuzzer, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seconds=${1:-60}
jobs=${WORDLARK_JOBS:-4}

mkdir -p "$build"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWORDLARK_FUZZ=ON -DWORDLARK_TESTS=OFF -DWORDLARK_BENCH=OFF -DWORDLARK_WERROR=ON >"$build/configure.log"; then
  cat "$build/configure.log" >&2
  exit 1
fi
cmake --build "$build" -j "$jobs"

# name and the longest input worth trying: pictures stay small, a store file
# needs a few pages of the database.
fuzzers=(picture_format_fuzz:16384 picture_file_fuzz:16384 png_blob_fuzz:16384 store_fuzz:65536)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
status=0
summary=()
for entry in "${fuzzers[@]}"; do
  name=${entry%%:*}
  max_len=${entry##*:}
  work=$build/corpus/$name
  artifacts=$build/artifacts/$name/
  mkdir -p "$work" "$artifacts"
  log=$build/$name.log
  echo "== $name: ${seconds}s"
  # New inputs go to the work folder; the committed seeds are only read.
  if "$build/bin/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 \
      -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$artifacts" \
      "$work" "$root/fuzz/corpus/$name" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (see $log and $artifacts)"
    status=1
    tail -n 60 "$log" >&2
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  summary+=("$name: ${runs:-?} executions, $result")
done
printf '%s\n' "${summary[@]}"
exit "$status"
