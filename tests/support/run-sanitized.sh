#!/usr/bin/env bash
# Runs a test program of the sanitizer build. LeakSanitizer's own tracer now and then crashes while
# it stops the process for the leak check at exit, after every test has passed ("LeakSanitizer has
# encountered a fatal error"); that run says nothing about our code, so it is run once more. A leak
# found, or any other failure, fails as it is.
set -uo pipefail
# This runtime guesses the bounds of a library's thread-local block from the glibc of 2014; on a
# newer one a block that happens to sit 16 bytes past a page boundary gives it a bogus range to
# scan, and its tracer crashes at exit (which program does depends on its memory layout, even on
# the length of its path). Without tracking, the blocks are still found as the heap chunks they
# are, through the thread's own table of them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
log=$(mktemp "${TMPDIR:-/tmp}/m470-sanitized.XXXXXX")
trap 'rm -f "$log"' EXIT
for attempt in 1 2; do
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  if ((status == 0)) || ! grep -q "LeakSanitizer has encountered a fatal error" "$log" ||
    grep -q "ERROR: LeakSanitizer: detected memory leaks" "$log"; then
    exit "$status"
  fi
  echo "run-sanitized: the leak checker itself crashed (attempt $attempt)" >&2
done
exit "$status"
