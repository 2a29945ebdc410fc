#!/usr/bin/env bash
# Rewrites the lists of functions a batch against an empty feeder runs (cmake/start-order/), which
# the build places together at the front of each library's code: a process start then maps a few
# windows of code instead of touching nearly every one. It builds a release sysroot without the
# order (valgrind names no function of a library built with it) and records the run with
# valgrind's callgrind. A function that is not listed still works, it only lies with the rest of the
# code: rerun this when the start path has changed much.
#   scripts/start-order.sh [build folder, default build/start-order]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/start-order}")"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DM470_TESTS=OFF -DM470_BENCH=OFF \
  -DM470_START_ORDER=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j 3
cmake --install "$build" --prefix "$build/sysroot" >/dev/null
sysroot="$build/sysroot"
work="$(mktemp -d)"
sim=""
trap '[ -n "$sim" ] && kill "$sim" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export M470_SYSROOT="$sysroot"
"$sysroot/bin/m470-simulator" --serve >/dev/null 2>&1 &
sim=$!
for _ in $(seq 100); do "$sysroot/bin/m470-simulator" --status >/dev/null 2>&1 && break; sleep 0.05; done
"$sysroot/bin/m470-simulator" --clear-tray >/dev/null
status=0
valgrind --tool=callgrind --demangle=no --compress-strings=no --dump-instr=no \
  --callgrind-out-file="$work/calls" "$sysroot/bin/isis-scan" --device "Tarvo M-470 on STI - 0000" \
  --resolution 300 --duplex --page-size A4 --mode colour --output "$work/p-%03d.tif" >/dev/null 2>&1 || status=$?
# The empty feeder's own exit status.
[ "$status" -eq 4 ] || { echo "isis-scan ended with $status, not the empty feeder's 4" >&2; exit 1; }
for list in "$root"/cmake/start-order/*.txt; do
  library="$(basename "$list" .txt)"
  file="$(find "$sysroot" -name "$library.so" -print -quit)"
  # A library installed a second time under the name the process loads says so in its list.
  loaded="$(sed -n 's/^# Loaded as \(.*\)\.$/\1/p' "$list")"
  loaded="${loaded:-$library.so}"
  {
    sed -n '/^#/p' "$list"
    # A function's other names at its address too (a constructor's section is named by one of its
    # two names, the profile by either).
    { nm --defined-only "$file" | awk '$2 ~ /^[tTwW]$/ { print "sym", $1, $3 }'
      awk -v lib="/$loaded" '
        /^ob=/ { ob = substr($0, 4) }
        # Code without a symbol of its own (from the C runtime) is named by its address: left out.
        /^fn=[A-Za-z_]/ { if (substr(ob, length(ob) - length(lib) + 1) == lib) print "ran", substr($0, 4) }
      ' "$work/calls"
    } | awk '
      $1 == "sym" { at[$3] = $2; names[$2] = names[$2] " " $3 }
      $1 == "ran" && ($2 in at) {
        n = split(names[at[$2]], all, " "); for (k = 1; k <= n; ++k) print all[k]
        # A thunk that adjusts the object for a base class lies in the section of the function it
        # calls, which is named by that function.
        target = $2
        if (sub(/^_ZTh[n0-9]+_/, "_Z", target) || sub(/^_ZTv[n0-9]+_n[0-9]+_/, "_Z", target)) print target
      }
    ' | LC_ALL=C sort -u
  } > "$work/list"
  mv "$work/list" "$list"
  echo "$library: $(grep -vc '^#' "$list") names"
done
