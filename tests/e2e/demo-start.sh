#!/usr/bin/env bash
# The README's start command on a machine without a display: it must bring the main
# window up on a virtual one. Runs scripts/demo.sh as a user would, finds the virtual
# display it started, waits for the window, then ends it all.
#   demo-start.sh [SECONDS]   (how long the start may take; default 600)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
limit=${1:-600}
log=$(mktemp)

unset DISPLAY WAYLAND_DISPLAY
setsid "$root/scripts/demo.sh" >"$log" 2>&1 </dev/null &
group=$!
cleanup() {
  kill -- "-$group" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 -- "-$group" 2>/dev/null || break; sleep 0.1; done
  kill -9 -- "-$group" 2>/dev/null || true
  rm -f "$log"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $1"
  cat "$log"
  exit 1
}

# The virtual display xvfb-run started, and its authority file.
xvfb=""
for _ in $(seq "$((limit * 2))"); do
  kill -0 "$group" 2>/dev/null || fail "the start command ended"
  xvfb=$(pgrep -g "$group" -x Xvfb | head -n 1 || true)
  [ -n "$xvfb" ] && break
  sleep 0.5
done
[ -n "$xvfb" ] || fail "no virtual display after ${limit}s"
mapfile -d '' args <"/proc/$xvfb/cmdline"
display="" auth=""
for ((i = 1; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    :*) display=${args[i]} ;;
    -auth) auth=${args[i + 1]} ;;
  esac
done
[ -n "$display" ] || fail "no display number in: ${args[*]}"

export DISPLAY=$display XAUTHORITY=$auth
if ! timeout 120 xdotool search --sync --onlyvisible --name '^Exportation dictionnaire$' >/dev/null; then
  fail "the main window did not appear on $display"
fi
echo "PASS: the start command shows the main window on the virtual display $display"
