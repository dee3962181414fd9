#!/usr/bin/env bash
# Cross-builds the core libraries for 64-bit Windows with MinGW-w64, warnings as errors.
# Usage: scripts/cross-windows.sh [build folder]   (default: build-win at the repo root)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-win}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

# The Firebird layer needs <ibase.h>; its build takes the host's copy alone, since the
# rest of /usr/include is Linux's and would break the Windows build.
if [ ! -f /usr/include/ibase.h ]; then
  echo "cross-windows: /usr/include/ibase.h is missing (Debian package firebird-dev)" >&2
  exit 1
fi

cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DVRTQ_BUILD_GUI=OFF -DVRTQ_BUILD_TESTS=OFF -DVRTQ_WERROR=ON

cmake --build "$build" -j"$(nproc)" \
  --target vrtq_base vrtq_rtf vrtq_export vrtq_file vrtq_registry vrtq_firebird vrtq_process
