#!/usr/bin/env bash
# Builds in release mode, installs into a sysroot under build/release and runs isis-scan there
# against the simulated scanner. Arguments go to isis-scan.
set -euo pipefail
cd "$(dirname "$0")"
scripts/packages.sh cmake ninja-build g++
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DM470_TESTS=OFF -DM470_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
cmake --install build/release --prefix build/release/sysroot >/dev/null
export M470_SYSROOT="$PWD/build/release/sysroot"
exec "$M470_SYSROOT/bin/isis-scan" "$@"
