#!/usr/bin/env bash
# Runs a Windows test program under wine: no display, a throwaway prefix inside the build folder,
# and a time limit on every step so a wedged wine can never hold up the suite.
# usage: run_under_wine.sh WINE WINESERVER PREFIX PROGRAM [ARGUMENTS...]
set -uo pipefail
wine=$1 wineserver=$2 prefix=$3 program=$4
shift 4

export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would wait for a click.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$prefix/.ready" ]; then
  rm -rf "$prefix"
  mkdir -p "$prefix"
  echo "creating the wine prefix $prefix (once)"
  if ! timeout 240 "$wine" wineboot --init >/dev/null 2>&1; then
    echo "wine could not create its prefix" >&2
    exit 1
  fi
  # Windows without a display: the null graphics driver still creates and sizes windows.
  timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || exit 1
  # The driver is chosen when the server starts again: let this one end first.
  timeout 60 "$wineserver" -w || true
  touch "$prefix/.ready"
fi

timeout 240 "$wine" "$program" "$@"
