#!/usr/bin/env bash
# Installs what is needed, builds the program, makes a small demo database with a
# Wine prefix of its own that points to it (under build/demo, never ~/.wine), and
# starts the program on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DVRTQ_WERROR=ON
cmake --build "$root/build" -j "$(nproc)" --target exportdico vrtq-make-demo

demo="$root/build/demo"
"$root/build/tools/vrtq-make-demo" "$demo"
export WINEPREFIX="$demo/prefix"
cd "$demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the program on a virtual one (Xvfb); close it with Ctrl+C." >&2
  exec xvfb-run -a "$root/build/src/exportdico"
fi
exec "$root/build/src/exportdico"
