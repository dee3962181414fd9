#!/usr/bin/env bash
# The README's start command on a machine without a display: it must bring the main
# window up on a virtual one. Runs scripts/demo.sh as a user would, finds the virtual
# display it started, waits for the window, then presses Ctrl+C as in its terminal: the
# program, the virtual display and the command must all end.
#   demo-start.sh [SECONDS]   (how long the start may take; default 600)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
limit=${1:-600}
log=$(mktemp)

unset DISPLAY WAYLAND_DISPLAY
# As from a terminal: SIGINT is not ignored, as it is for a script's background job.
env --default-signal=INT setsid "$root/scripts/demo.sh" >"$log" 2>&1 </dev/null &
group=$!
session=""
cleanup() {
  kill -- "-$group" 2>/dev/null || true
  [ -n "$session" ] && pkill -s "$session" 2>/dev/null || true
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
  # xvfb-run and its display run in a session of their own, started by the command.
  session=$(pgrep -P "$group" -f xvfb-run | head -n 1 || true)
  [ -n "$session" ] && xvfb=$(pgrep -s "$session" -x Xvfb | head -n 1 || true)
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

# Ctrl+C in the terminal sends SIGINT to the command's whole process group.
kill -INT -- "-$group"
for _ in $(seq 100); do
  kill -0 -- "-$group" 2>/dev/null || pgrep -s "$session" >/dev/null || break
  sleep 0.1
done
if kill -0 -- "-$group" 2>/dev/null || pgrep -s "$session" >/dev/null; then
  ps -o pid,stat,cmd -g "$group" || true
  ps -o pid,stat,cmd -s "$session" || true
  fail "still running 10 s after Ctrl+C"
fi
status=0
wait "$group" || status=$?
[ "$status" -eq 0 ] || fail "the start command ended with status $status after Ctrl+C"
echo "PASS: Ctrl+C ends the program, its virtual display and the start command, status 0"
