#!/usr/bin/env bash
# Builds the project and runs the main example: plans a problem with the
# forward temporal planner through the C interface and prints the plan.
#
#   scripts/example.sh [--log-level N] [problem.anml | domain.pddl problem.pddl]
#
# Without a file it plans examples/problems/rovers.anml. --log-level 3 shows
# the planner's progress lines on standard error (0 to 5; default: errors
# only). Exit status: 0 with a plan, 2 when there is none ("no plan"), 1
# when reading or planning fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target velko_example
build/examples/velko_example "$@"
