#!/usr/bin/env bash
# Builds in release mode, installs into a sysroot under build/release and scans there against the
# simulated scanner. With no arguments it starts the simulated M-470 with its sample batch in the
# tray, prints who the scanner says it is and scans the batch into a new folder under scans/;
# arguments go to isis-scan as they are.
set -euo pipefail
cd "$(dirname "$0")"
scripts/packages.sh cmake ninja-build g++ libpng-dev libdeflate-dev libtiff-dev libjpeg62-turbo-dev pkg-config libcairo2-dev libpango1.0-dev libfontconfig-dev fonts-dejavu-core libsodium-dev libsdl2-dev
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DM470_TESTS=OFF -DM470_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
cmake --install build/release --prefix build/release/sysroot >/dev/null
export M470_SYSROOT="$PWD/build/release/sysroot"
scan="$M470_SYSROOT/bin/isis-scan"
simulator="$M470_SYSROOT/bin/m470-simulator"
if (($#)); then
  exec "$scan" "$@"
fi

out="$PWD/scans/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"
server=""
if "$simulator" --load-samples >/dev/null 2>&1; then
  echo "The running simulated M-470 got the sample batch."
else
  "$simulator" --serve --load-samples &
  server=$!
  trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    "$simulator" --status >/dev/null 2>&1 && break
    kill -0 "$server" 2>/dev/null || { echo "scan.sh: the simulated M-470 did not start" >&2; exit 1; }
    sleep 0.1
  done
fi
device="Tarvo M-470 on STI - 0000"
"$scan" --info --device "$device" || true
status=0
"$scan" --device "$device" --mode colour --resolution 200 --duplex --output "$out/page-%03d.tif" || status=$?
echo "The pages are in $out"
exit "$status"
