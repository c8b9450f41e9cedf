#!/usr/bin/env bash
# Runs a Windows test program under wine: no display, a throwaway prefix inside the build folder,
# and a time limit on every step so a wedged wine can never hold up the suite.
# One run at a time holds the prefix, while it is made and while it is used: a prefix rebuilt under
# a running test, or two programs on one prefix, make each other fail.
# usage: run_under_wine.sh WINE WINESERVER PREFIX PROGRAM [ARGUMENTS...]
set -uo pipefail
wine=$1 wineserver=$2 prefix=$3 program=$4
shift 4

export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would wait for a click.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
if ! flock -w 900 9; then
  echo "another run kept the wine prefix $prefix locked" >&2
  exit 1
fi

# Every wine command runs without the lock's descriptor, so a wine server left running does not
# hold the lock after this run has ended.
if [ ! -f "$prefix/.ready" ]; then
  rm -rf "$prefix"
  mkdir -p "$prefix"
  echo "creating the wine prefix $prefix (once)"
  if ! timeout 240 "$wine" wineboot --init >/dev/null 2>&1 9>&-; then
    echo "wine could not create its prefix" >&2
    exit 1
  fi
  # Windows without a display: the null graphics driver still creates and sizes windows.
  if ! timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 9>&-; then
    echo "wine could not choose its graphics driver" >&2
    exit 1
  fi
  # The driver is chosen when the server starts again: this one must end first, or the prefix is
  # not what the tests need.
  if ! timeout 60 "$wineserver" -w 9>&-; then
    echo "the wine server of the new prefix did not end" >&2
    timeout 30 "$wineserver" -k 9>&- || true
    exit 1
  fi
  touch "$prefix/.ready"
fi

timeout 240 "$wine" "$program" "$@" 9>&-
