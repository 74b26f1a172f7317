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

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVELKO_SANITIZE=ON -DVELKO_BENCH=OFF -DVELKO_EXAMPLES=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

# Only the fuzz targets and the core they link: a whole second build would
# cost a cold cache several times as long.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELKO_SANITIZE=ON -DVELKO_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target anml_fuzz pddl_fuzz plan_reader_fuzz
