#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the Windows cross build of
# the core, a bounded fuzz run of the RTF filter, the tests under AddressSanitizer
# and UndefinedBehaviorSanitizer, the tests of the normal build, then the start
# command on a virtual display, as on a machine without one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/install-deps.sh"

echo "== Windows cross build of the core"
"$root/scripts/cross-windows.sh"

echo "== Fuzzing the RTF filter"
"$root/scripts/run-fuzz.sh" "${VRTQ_FUZZ_SECONDS:-60}"

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVRTQ_SANITIZE=ON -DVRTQ_WERROR=ON
cmake --build "$root/build-asan" -j "$jobs"
(cd "$root/build-asan" && ctest --output-on-failure -j "$jobs" -LE e2e)

echo "== Tests"
cmake -S "$root" -B "$root/build" -DVRTQ_WERROR=ON -DVRTQ_BUILD_BENCH=ON
cmake --build "$root/build" -j "$jobs"
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

echo "== The start command without a display"
bash "$root/tests/e2e/demo-start.sh"
