#!/usr/bin/env bash
# The open window's memory against its floor, under Wine on a virtual display.
#   bench/memory_floor.sh [seconds]   (20 by default)
# The floor is build/windows/quellmark_memory_floor.exe: a window of the program's size that makes
# the same Direct2D device and draws one DirectWrite text. Then quellmark.exe opens on Home (after
# Done on the start-up dialog) and is sampled every second. Prints the floor's anonymous resident
# memory, the program's peak and last, and the program's own share over the floor.
# Goal: the program's own share at its peak at most 60 MB. Fails when it is missed.
# QUELLMARK_EXE names another build to measure; QUELLMARK_WINEPREFIX another Wine prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

readonly kDoneButton="832 430"

anon() { awk '/^RssAnon:/ { print $2 }' "/proc/$1/status"; }

# The Linux process whose command line names `exe` in `work`, without the watchdog switch.
process_of() {
  local work=$1 name=$2 dir line
  for dir in /proc/[0-9]*; do
    line=$({ tr '\0' ' ' <"$dir/cmdline"; } 2>/dev/null || true)
    case "$line" in
      *"$work"*"$name"*--quellmark-recovery-watchdog*) ;;
      *"$work"*"$name"*) echo "${dir#/proc/}"; return 0 ;;
    esac
  done
  return 1
}

measure() {
  set -euo pipefail
  local work=$1 seconds=$2
  export WINEPREFIX="${QUELLMARK_WINEPREFIX:-$root/build/wine-prefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine "$work/quellmark_memory_floor.exe" $((seconds + 10)) >"$work/floor.txt" 2>&1 &
  timeout 60 xdotool search --sync --onlyvisible --name '^Quellmark memory floor$' >/dev/null
  sleep 5
  local floor_pid floor
  floor_pid=$(process_of "$work" quellmark_memory_floor.exe)
  floor=$(anon "$floor_pid")
  kill "$floor_pid"
  wait || true

  wine "$work/quellmark.exe" >"$work/output.txt" 2>&1 &
  local window
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quellmark$' | head -1)
  sleep 3
  # shellcheck disable=SC2086
  xdotool mousemove --window "$window" $kDoneButton click 1
  xdotool mousemove --window "$window" 1110 750
  local pid peak=0 now=0
  pid=$(process_of "$work" quellmark.exe)
  for ((i = 0; i < seconds; i++)); do
    sleep 1
    now=$(anon "$pid")
    [ "$now" -gt "$peak" ] && peak=$now
  done
  kill "$pid"
  wait || true
  awk -v f="$floor" -v p="$peak" -v n="$now" 'BEGIN {
    printf "floor %.1f MB; quellmark.exe on Home: peak %.1f MB, last %.1f MB; own share at the peak %.1f MB\n",
           f / 1024, p / 1024, n / 1024, (p - f) / 1024
    if (p - f > 60 * 1024) { print "FAILED: the own share is over 60 MB"; exit 1 }
  }'
}

if [ "${1:-}" = "--inside-display" ]; then
  shift
  measure "$@"
  exit
fi

seconds=${1:-20}
work=$(mktemp -d /tmp/quellmark-memory.XXXXXX)
trap 'rm -rf "$work"' EXIT
scripts/setup >/dev/null
if [ -z "${QUELLMARK_EXE:-}" ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "${QUELLMARK_JOBS:-3}" --target quellmark quellmark_memory_floor >/dev/null
fi
cp "${QUELLMARK_EXE:-build/windows/quellmark.exe}" "$work/quellmark.exe"
cp build/windows/quellmark_memory_floor.exe "$work/"
cp tests/settings/golden/no_update_check.toml "$work/settings.toml"
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside-display "$work" "$seconds"
else
  measure "$work" "$seconds"
fi
