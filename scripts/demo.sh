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
program="$root/build/src/exportdico"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

echo "No display found: starting the program on a virtual one (Xvfb); close it with Ctrl+C." >&2
# The virtual display runs in a session of its own, out of reach of the terminal's Ctrl+C
# and hangup: the program alone gets them (passed on here, with a kill's SIGTERM), closes
# while its display is still there, and xvfb-run then ends the display.
setsid xvfb-run -a "$program" &
session=$!
for signal in INT TERM HUP; do
  trap 'pkill -'"$signal"' -s "$session" -x exportdico || true' "$signal"
done
while :; do
  status=0
  wait "$session" || status=$?
  kill -0 "$session" 2>/dev/null || break
done
exit "$status"
