#!/usr/bin/env bash
# Runs a Windows program under Wine on a virtual display, in the given Wine prefix.
#   run_under_wine.sh <prefix> [--desktop] <program.exe> [args...]
# With --init as the program, creates the prefix once (Wine's first start takes a while),
# so the tests that need it do not race to create it.
# With --desktop, the display is 1920 x 1080 and has a window manager (openbox) and a
# notification-area host (trayer, at the top left) before the program starts.
set -uo pipefail
prefix="$(realpath -m "$1")"; shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ "${1:-}" = "--init" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  [ -f "$prefix/.ready" ] && exit 0
  rm -rf "$prefix"
  wineboot --init >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; exit 1; }
  wineserver -w
  [ -f "$prefix/system.reg" ] || { echo "wine prefix $prefix not created" >&2; cat "$prefix.log" >&2; exit 1; }
  touch "$prefix/.ready"
  exit 0
fi

[ -f "$prefix/.ready" ] || { echo "wine prefix $prefix is not ready" >&2; exit 1; }

if [ "${1:-}" = "--desktop" ]; then
  shift
  # Each helper is waited for (up to 30 s) before the next one starts.
  # UTF-8 for the command lines of the Unix tools the tests start (Arabic window titles).
  export LC_ALL=C.UTF-8
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    wait_for() {
      for _ in $(seq 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
      echo "gave up waiting for: $*" >&2; return 1
    }
    openbox --sm-disable >/dev/null 2>&1 & wm=$!
    wait_for wmctrl -m || exit 1
    trayer --edge top --align left --widthtype pixel --width 100 --heighttype pixel --height 32 \
      --SetDockType true --expand false >/dev/null 2>&1 & tray=$!
    wait_for xdotool search --onlyvisible --class trayer || exit 1
    wine "$@"; rc=$?
    wineserver -k 2>/dev/null; wineserver -w
    kill "$tray" "$wm" 2>/dev/null
    exit $rc' desktop "$@"
fi

# Wine's helper processes are ended while the display still exists, so that none is left
# behind and none complains about the display going away.
xvfb-run -a bash -c 'wine "$@"; rc=$?; wineserver -k 2>/dev/null; wineserver -w; exit $rc' wine "$@"
