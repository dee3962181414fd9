#!/usr/bin/env bash
# Starts the real program as a user would, on a virtual display with a window
# manager, and drives it with xdotool.
#   e2e.sh PROGRAM MAKE_DEMO WORKDIR CASE
set -euo pipefail
program=$1 make_demo=$2 work=$3 case=$4
title=$(basename "$program")
title=${title%.*}

rm -rf "$work" && mkdir -p "$work"
cd "$work"

# A free display number, a virtual screen and a window manager for Alt+F4.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display"; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wm_pid=""
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 0.5

export WINEPREFIX="$work/prefix"
unset QT_QPA_PLATFORM

# Waits for a visible window whose title is exactly $1 and prints its id.
find_window() {
  timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}
# Activates window $1 and presses key $2.
press() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
  sleep 0.2
  xdotool key --clearmodifiers "$2"
}
# Presses key $2 on window $1 until the program ends (a key sent before the window
# takes input is lost on a busy machine); gives up after a few tries.
press_until_exit() {
  for _ in 1 2 3 4 5; do
    press "$1" "$2" || true
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || return 0; sleep 0.1; done
  done
}
# Waits for the program to end and checks its exit status against $1.
expect_exit() {
  local status=0
  for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then echo "FAIL: program still running"; exit 1; fi
  wait "$app_pid" || status=$?
  app_pid=""
  if [ "$status" -ne "$1" ]; then echo "FAIL: exit status $status, expected $1"; exit 1; fi
}
user_reg_with() {
  mkdir -p "$WINEPREFIX"
  printf 'WINE REGISTRY Version 2\n\n[Software\\\\Tormivex\\\\Path] 1700000000\n%s\n' "$1" >"$WINEPREFIX/user.reg"
}

case $case in
  close-with-alt-f4)
    "$make_demo" "$work/demo"
    WINEPREFIX="$work/demo/prefix"
    "$program" & app_pid=$!
    win=$(find_window "Exportation dictionnaire")
    press_until_exit "$win" alt+F4
    expect_exit 0
    ;;
  export-through-the-window)
    "$make_demo" "$work/demo"
    WINEPREFIX="$work/demo/prefix"
    "$program" & app_pid=$!
    win=$(find_window "Exportation dictionnaire")
    # Tab order: dossier list, dictionary list, button, file field.
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool key --clearmodifiers Tab Tab Tab
    xdotool type --delay 5 "$work/sortie.txt"
    xdotool key --clearmodifiers shift+Tab space
    for _ in $(seq 100); do [ -s "$work/sortie.vrtq" ] && break; sleep 0.1; done
    [ -s "$work/sortie.vrtq" ] || { echo "FAIL: no export file"; exit 1; }
    press_until_exit "$win" alt+F4
    expect_exit 0
    ;;
  accented-paths)
    # A French desktop: the database in "Données", exports typed into "Résultats" and
    # under names beyond Windows-1252, each landing under exactly that name.
    "$make_demo" "$work/Données/demo"
    WINEPREFIX="$work/Données/demo/prefix"
    mkdir "$work/Résultats"
    # Keys of their own for the letters typed, as a French or Greek keyboard has them:
    # xdotool then presses them instead of remapping a key for each one, which races
    # with the program reading the mapping.
    xmodmap -e "keycode 93 = eacute" -e "keycode 97 = Greek_OMEGA" -e "keycode 103 = U65E5" \
      -e "keycode 120 = U672C"
    "$program" & app_pid=$!
    win=$(find_window "Exportation dictionnaire")
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool key --clearmodifiers Tab Tab Tab
    for name in sortie Résultats/été Ωmega 日本; do
      xdotool key --clearmodifiers ctrl+a BackSpace
      xdotool type --delay 5 "$work/$name.txt"
      xdotool key --clearmodifiers shift+Tab space Tab
      for _ in $(seq 100); do [ -s "$work/$name.vrtq" ] && break; sleep 0.1; done
      [ -s "$work/$name.vrtq" ] || { echo "FAIL: no export file $name.vrtq"; ls -R "$work"; exit 1; }
      cmp "$work/sortie.vrtq" "$work/$name.vrtq" || { echo "FAIL: $name.vrtq differs"; exit 1; }
    done
    found=$(cd "$work" && find . -name '*.vrtq' | LC_ALL=C sort | tr '\n' ' ')
    [ "$found" = "./Résultats/été.vrtq ./sortie.vrtq ./Ωmega.vrtq ./日本.vrtq " ] \
      || { echo "FAIL: export files $found"; exit 1; }
    press_until_exit "$win" alt+F4
    expect_exit 0
    ;;
  base-inconnue)
    user_reg_with '"PathFileNameBdd"="/nowhere/base.fdb"'
    "$program" & app_pid=$!
    box=$(find_window "$title")
    press_until_exit "$box" Return
    expect_exit 0
    ;;
  start-error-ok|start-error-cancel)
    user_reg_with '"PathFileNameBdd"=dword:0000000a'
    "$program" & app_pid=$!
    box=$(find_window "$title")
    if [ "$case" = start-error-ok ]; then press_until_exit "$box" Return; expect_exit 217
    else press_until_exit "$box" Escape; expect_exit 0; fi
    ;;
  *) echo "unknown case $case"; exit 2 ;;
esac
echo "PASS: $case"
