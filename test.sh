#!/usr/bin/env bash
# Installs what the build needs, then builds and runs every test twice: an optimised build, and a
# build under AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Compiles go through ccache. Its cache (by default ~/.cache/ccache, or $CCACHE_DIR) outlives the
# checkout, and paths are hashed relative to the checkout, so a fresh clone in another folder of
# the same machine builds from the cache.
set -euo pipefail
cd "$(dirname "$0")"
scripts/packages.sh cmake ninja-build g++ clang libclang-rt-14-dev ccache libgtest-dev libgmock-dev libbenchmark-dev libjpeg-dev libtiff-dev libpng-dev libdeflate-dev libgdk-pixbuf2.0-bin lld pkg-config libcairo2-dev libpango1.0-dev libfontconfig-dev fonts-dejavu-core libsdl2-dev xvfb xdotool x11-apps x11-utils netpbm libsodium-dev procps

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Two builds of every unit, and other clones of the project, outgrow ccache's default 5 GB: a full
# cache drops what the next run needs.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
jobs=$(nproc)
launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Line tables are enough for the stack traces of a failing run and take half the compile time of
# full debug information.
debug=-g1

# Each test program is compiled in one of the two builds, which keeps the run within CI's 40 minutes
# on two cores with a cold compiler cache: the optimised build (g++, the compiler the deliverables
# are built with) takes the isis-scan batches, whose checks walk whole pages, the README walk, which
# installs the whole tree and runs the README's commands as written, and the benchmarks;
# the sanitizer build (clang++, which compiles about half again as fast) takes every other test
# program and the fuzz corpora. The two programs whose desktop windows run under Xvfb in the
# optimised build only are built in both, and the optimised build runs only their window tests. The
# tests of memory kept for reuse, which skip under the sanitizers, also go into one small program of
# the optimised build (test_memory). A developer's build without these options builds everything.
echo "== optimised build"
# The test programs' own code is built without optimisation (the libraries keep -O2): it is most
# of the compile time and little of the run time.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DM470_TEST_OPTIMIZE=-O0 \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $debug -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $debug -DNDEBUG" \
  -DM470_TEST_FOLDERS="isisscan;eventservice;propertypage;readme" -DM470_TEST_MEMORY_REUSE=ON \
  -DM470_TEST_FOLDERS_SKIPS_ONLY="eventservice;propertypage" \
  -DM470_FUZZ_REPLAY=OFF "${launcher[@]}" >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300
# CI allows 40 minutes on two cores for the whole script; the times show when a part grows.
echo "== optimised build and tests took ${SECONDS} s"
SECONDS=0

echo "== sanitizer build"
# The libraries keep -O1, under which the sanitizers' checks cost least at run time; the test
# programs' own code, most of the compile time, is built without optimisation.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 $debug" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DM470_SANITIZE=ON -DM470_BENCH=OFF \
  -DM470_TEST_OPTIMIZE=-O0 -DM470_TEST_FOLDERS_EXCLUDED="isisscan;readme" "${launcher[@]}" >/dev/null
cmake --build build/asan -j "$jobs"
# Each batched file of the test programs read on its own: a file that builds only after a batch-mate's
# includes is caught here, not the day the batches change.
cmake --build build/asan --target m470_check_alone -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/support/lsan-fonts.supp" \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure
echo "== sanitizer build and tests took ${SECONDS} s"
