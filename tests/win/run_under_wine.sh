#!/usr/bin/env bash
# Runs a Windows program under Wine on a virtual display, in the given Wine prefix.
#   run_under_wine.sh <prefix> <program.exe> [args...]
# With --init as the program, creates the prefix once (Wine's first start takes a while),
# so the tests that need it do not race to create it.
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
  [ -f "$prefix/system.reg" ] || { echo "wine prefix not created" >&2; cat "$prefix.log" >&2; exit 1; }
  touch "$prefix/.ready"
  exit 0
fi

[ -f "$prefix/.ready" ] || { echo "wine prefix $prefix is not ready" >&2; exit 1; }
# Wine's helper processes are ended while the display still exists, so that none is left
# behind and none complains about the display going away.
xvfb-run -a bash -c 'wine "$@"; rc=$?; wineserver -k 2>/dev/null; wineserver -w; exit $rc' wine "$@"
