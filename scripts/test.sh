#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: first a
# plain optimised build, then the C++ tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer; last, the fuzz targets are built (not run)
# with clang, which accepts less than GCC does.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
# Let ccache reuse objects compiled in another checkout of the project (CI
# builds a fresh clone in a folder of its own).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

# The three build trees together take about 10 GB. With VELKO_FREE_DISK=1
# (CI sets it) each tree is removed once its stage has passed, so the disk
# holds one tree at a time; ccache keeps the next run warm either way.
free_disk=${VELKO_FREE_DISK:-0}
say_free() { df -h . | tail -1 | awk -v when="$1" '{print "test.sh: " $4 " free on disk " when}'; }
done_with() {
  if [ "$free_disk" = 1 ]; then rm -rf "$1"; fi
  say_free "after $1"
}
say_free "at the start"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKO_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
done_with build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKO_WERROR=ON \
  -DVELKO_SANITIZE=ON -DVELKO_BENCH=OFF -DVELKO_EXAMPLES=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
done_with build-asan

# Only the fuzz targets and the core they link: a whole second build would
# cost a cold cache several times as long.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELKO_WERROR=ON -DVELKO_SANITIZE=ON -DVELKO_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target anml_fuzz pddl_fuzz plan_reader_fuzz
done_with build-fuzz
