#!/usr/bin/env bash
# Checks the sources' format, then builds and runs every test twice: an optimised build with
# GCC, then a build with clang, AddressSanitizer and UndefinedBehaviorSanitizer that also runs
# each fuzz target briefly on its committed corpus. Each build's test suites run once more as
# whole processes, their cases shuffled (scripts/run-whole-binaries.sh).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

scripts/check-format.sh

jobs=$(nproc)

# Warnings are errors in the test command's builds (LAUNCHER_WERROR), not in a plain build.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_WERROR=ON >/dev/null
cmake --build build/release
ctest --test-dir build/release --output-on-failure -j"$jobs"
# CTest runs each case in a process of its own; each suite once more as one shuffled process
# catches state that one case leaves behind for another.
scripts/run-whole-binaries.sh build/release

CC=clang-14 CXX=clang++-14 cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DLAUNCHER_SANITIZE=ON -DLAUNCHER_FUZZ=ON -DLAUNCHER_BENCH=OFF -DLAUNCHER_WERROR=ON >/dev/null
cmake --build build/sanitize
# The desktop libraries keep memory for the life of a window's process; see the file.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"
scripts/run-whole-binaries.sh build/sanitize
