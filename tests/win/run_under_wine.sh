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
  # Each helper is waited for (up to a minute, as a loaded machine may be slow) before the
  # next one starts; a helper that ends or never answers is named, with what it said.
  # -noreset, here and below: by default the server resets when its last client leaves and
  # drops a client that is connecting meanwhile (a helper while a check for another comes and
  # goes, one of Wine's processes while another leaves).
  # UTF-8 for the command lines of the Unix tools the tests start (Arabic window titles).
  export LC_ALL=C.UTF-8
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c '
    logs=$(mktemp -d "${TMPDIR:-/tmp}/wine-desktop-XXXXXX") || exit 1
    helpers=()
    trap "kill \${helpers[*]} 2>/dev/null; wait; rm -rf \"$logs\"" EXIT
    up() {  # up <name> <pid> <log> <check...>: waits until the check passes
      local name=$1 pid=$2 log=$3 end=$((SECONDS + 60)); shift 3
      until "$@" >/dev/null 2>&1; do
        if ! kill -0 "$pid" 2>/dev/null; then
          wait "$pid"; echo "$name ended with status $? before it came up: $(cat "$log")" >&2; return 1
        fi
        if [ "$SECONDS" -ge "$end" ]; then
          echo "$name did not come up within 60 s (waited for: $*): $(cat "$log")" >&2; return 1
        fi
        sleep 0.1
      done
    }
    # Openbox answers wmctrl before it has finished starting, and a window mapped in between
    # (such as the tray host) is never shown; what it runs with --startup runs once it manages
    # windows.
    openbox --sm-disable --startup "touch $(printf %q "$logs/ready")" >"$logs/openbox" 2>&1 & helpers+=($!)
    up "the window manager (openbox)" $! "$logs/openbox" test -e "$logs/ready" || exit 1
    trayer --edge top --align left --widthtype pixel --width 100 --heighttype pixel --height 32 \
      --SetDockType true --expand false >"$logs/trayer" 2>&1 & helpers+=($!)
    up "the notification-area host (trayer)" $! "$logs/trayer" xdotool search --onlyvisible --class trayer || exit 1
    wine "$@"; rc=$?
    wineserver -k 2>/dev/null; wineserver -w
    exit $rc' desktop "$@"
fi

# Wine's helper processes are ended while the display still exists, so that none is left
# behind and none complains about the display going away.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c 'wine "$@"; rc=$?; wineserver -k 2>/dev/null; wineserver -w; exit $rc' wine "$@"
