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

# xdotool reads the text to type in its own locale; the program keeps the caller's.
type_text() {
  LC_ALL=C.UTF-8 xdotool type --delay 5 "$1"
}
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
# Presses keys $2... on window $1 until a visible window titled $title (a message box)
# shows; a key sent before the window takes input is lost on a busy machine.
press_until_box() {
  local win=$1
  shift
  for _ in 1 2 3 4 5; do
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win" || true
    sleep 0.3
    xdotool key --clearmodifiers "$@"
    timeout 5 xdotool search --sync --onlyvisible --name "^$title\$" >/dev/null && return 0
  done
  echo "FAIL: no message box after pressing $*"
  exit 1
}
# Checks that file $1 holds, byte for byte, the demo database's export of the reference
# dictionary: its four rows in date order, texts in Windows-1252 with the RTF taken out.
# The file may still be being written when it is first seen.
expect_reference_export() {
  local sum="e6feb4f6a85800c2b395a6a764ca8c956b7c29767d9d9e28dd298f0dc8f9a099"
  for _ in $(seq 50); do
    [ "$(sha256sum <"$1" | cut -d' ' -f1)" = "$sum" ] && return 0
    sleep 0.1
  done
  echo "FAIL: $1 is not the reference dictionary's export"
  exit 1
}
# Makes the demo in folder $1 and starts the program on it; $win is its main window,
# activated.
start_on_demo() {
  "$make_demo" "$1"
  WINEPREFIX="$1/prefix"
  "$program" & app_pid=$!
  win=$(find_window "Exportation dictionnaire")
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  sleep 0.3
}
# Waits for the export file $1.
wait_for_export() {
  for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.1; done
  [ -s "$1" ] || { echo "FAIL: no export file $1"; ls -R "$work"; exit 1; }
}
user_reg_with() {
  mkdir -p "$WINEPREFIX"
  printf 'WINE REGISTRY Version 2\n\n[Software\\\\Tormivex\\\\Path] 1700000000\n%s\n' "$1" >"$WINEPREFIX/user.reg"
}

case $case in
  close-with-alt-f4)
    start_on_demo "$work/demo"
    press_until_exit "$win" alt+F4
    expect_exit 0
    ;;
  export-through-the-window)
    start_on_demo "$work/demo"
    # Tab order: dossier list, dictionary list, button, file field.
    xdotool key --clearmodifiers Tab Tab Tab
    type_text "$work/sortie.txt"
    xdotool key --clearmodifiers shift+Tab space
    wait_for_export "$work/sortie.vrtq"
    expect_reference_export "$work/sortie.vrtq"
    press_until_exit "$win" alt+F4
    expect_exit 0
    ;;
  three-digit-dossier)
    # The last entry, "123, Mont-Saint-Michel", chosen with the arrow keys: its one row is
    # exported, not those of dossier 12.
    start_on_demo "$work/demo"
    # The dictionary list is disabled once a dossier is chosen: Tab goes to the button.
    xdotool key --clearmodifiers Down Down Down Down Down Down Tab Tab
    type_text "$work/sortie.txt"
    xdotool key --clearmodifiers shift+Tab space
    wait_for_export "$work/sortie.vrtq"
    sleep 0.5
    grep -q "Fondation du sanctuaire" "$work/sortie.vrtq" || { echo "FAIL: dossier 123's row is missing"; exit 1; }
    if grep -q "Naissance d'un nom" "$work/sortie.vrtq"; then echo "FAIL: dossier 12 was exported"; exit 1; fi
    press_until_exit "$win" alt+F4
    expect_exit 0
    ;;
  accented-paths)
    # A French desktop: the database in "Données", exports typed into "Résultats" and
    # under names beyond Windows-1252, each landing under exactly that name.
    mkdir "$work/Résultats"
    # Keys of their own for the letters typed, as a French or Greek keyboard has them:
    # xdotool then presses them instead of remapping a key for each one, which races
    # with the program reading the mapping.
    xmodmap -e "keycode 93 = eacute" -e "keycode 97 = Greek_OMEGA" -e "keycode 103 = U65E5" \
      -e "keycode 120 = U672C"
    start_on_demo "$work/Données/demo"
    xdotool key --clearmodifiers Tab Tab Tab
    for name in sortie Résultats/été Ωmega 日本; do
      xdotool key --clearmodifiers ctrl+a BackSpace
      type_text "$work/$name.txt"
      xdotool key --clearmodifiers shift+Tab space Tab
      wait_for_export "$work/$name.vrtq"
      expect_reference_export "$work/$name.vrtq"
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
  end-on-signal)
    # Ctrl+C, kill and a logout (SIGINT, SIGTERM, SIGHUP) end the program with status 0,
    # whatever is on screen, and leave the database as the user's close leaves it.
    "$make_demo" "$work/demo"
    db="$work/demo/demo.fdb"
    cp "$db" "$work/original.fdb"
    start_on() {
      WINEPREFIX=$1
      cp "$work/original.fdb" "$db"
      "$program" & app_pid=$!
    }
    end_with() {
      echo "-- SIG$1: $2"
      kill "-$1" "$app_pid"
      expect_exit 0
    }
    start_on "$work/demo/prefix"
    press_until_exit "$(find_window "Exportation dictionnaire")" alt+F4
    expect_exit 0
    cp "$db" "$work/closed.fdb"
    for signal in INT TERM HUP; do
      start_on "$work/demo/prefix"
      find_window "Exportation dictionnaire" >/dev/null
      end_with "$signal" "main window"
      cmp "$db" "$work/closed.fdb" || { echo "FAIL: the database differs from the user's close"; exit 1; }

      start_on "$work/demo/prefix"
      # A dossier without rows: the dictionary list is disabled, Tab goes to the button.
      press_until_box "$(find_window "Exportation dictionnaire")" ctrl+a 9 9 Tab space
      end_with "$signal" "\"Rien à exporter\""

      WINEPREFIX="$work/prefix"
      user_reg_with '"PathFileNameBdd"="/nowhere/base.fdb"'
      start_on "$work/prefix"
      find_window "$title" >/dev/null
      end_with "$signal" "\"Base inconnue\""
    done
    start_on "$work/demo/prefix"
    press_until_box "$(find_window "Exportation dictionnaire")" ctrl+a BackSpace Tab space
    end_with TERM "error report"

    start_on "$work/demo/prefix"
    win=$(find_window "Exportation dictionnaire")
    for _ in 1 2 3 4 5; do
      xdotool mousemove --window "$win" 333 153 click 1 # the browse button
      timeout 5 xdotool search --sync --onlyvisible --name '^Open$' >/dev/null && break
    done
    end_with HUP "open-file dialog"

    WINEPREFIX="$work/prefix"
    user_reg_with '"PathFileNameBdd"=dword:0000000a'
    start_on "$work/prefix"
    find_window "$title" >/dev/null
    end_with INT "error report at start"
    ;;
  *) echo "unknown case $case"; exit 2 ;;
esac
echo "PASS: $case"
