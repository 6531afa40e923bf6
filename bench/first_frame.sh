#!/usr/bin/env bash
# How soon the window's first frame is drawn, under Wine on a virtual display.
#   bench/first_frame.sh [starts]   (5 by default)
# QUELLMARK_EXE names another build to measure; QUELLMARK_WINEPREFIX another Wine prefix.
# Each start copies quellmark.exe into a fresh folder beside the default settings with the update
# check off, waits for its first frame, and ends it through the exit prompt (the window's close,
# then Enter for Exit). The wineserver is kept running for the prefix throughout, and a first
# start of Wine itself (not counted) brings up its own background processes.
# Prints, per start and as medians, from the diagnostics log: launch (the process's creation) to
# the end of the first frame, and the window's first showing to the end of that frame.
# Goals: at most 0.8 s and 0.25 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

readonly kLaunchLine='First frame drawn [0-9]* ms after start\.'
readonly kShownLine='First frame drawn [0-9]* ms after the window was shown\.'

median() {
  sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "-"; exit }
    printf "%d", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One start in `work`; prints "<launch ms> <shown ms> <clean: yes|no>".
one_start() {
  local work=$1 exe=$2
  cp "$exe" "$work/quellmark.exe"
  cp tests/settings/golden/no_update_check.toml "$work/settings.toml"
  local log="$work/quellmark-diagnostics.log"
  wine "$work/quellmark.exe" >"$work/output.txt" 2>&1 </dev/null &
  local pid=$!
  local i
  for ((i = 0; i < 600; i++)); do
    grep -q "$kShownLine" "$log" 2>/dev/null && break
    grep -q "$kLaunchLine" "$log" 2>/dev/null && [ $i -gt 20 ] && break  # a build without it
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  local launch shown
  launch=$(grep -o "$kLaunchLine" "$log" 2>/dev/null | grep -o '[0-9]*' | head -1 || true)
  shown=$(grep -o "$kShownLine" "$log" 2>/dev/null | grep -o '[0-9]*' | head -1 || true)
  # The start-up dialog may show; the close brings up the exit prompt over it, and Enter
  # presses its Exit.
  local window clean=no
  window=$(xdotool search --onlyvisible --name '^Quellmark$' 2>/dev/null | head -1 || true)
  if [ -n "$window" ]; then
    for ((i = 0; i < 3; i++)); do
      xdotool windowfocus "$window" 2>/dev/null || true
      sleep 0.3
      xdotool key alt+F4
      sleep 0.8
      xdotool key Return
      if timeout 20 tail --pid="$pid" -f /dev/null; then break; fi
    done
  fi
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  grep -q 'Application exit completed\.' "$log" 2>/dev/null && clean=yes
  echo "${launch:--} ${shown:--} $clean"
}

measure() {
  set -euo pipefail
  local exe=$1 starts=$2
  export WINEPREFIX="${QUELLMARK_WINEPREFIX:-$root/build/wine-prefix}" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
  # A session left from an earlier run may hold a display that is gone.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
  wine cmd /c exit >/dev/null 2>&1 </dev/null || true

  local launches=() shows=() n result
  for ((n = 1; n <= starts; n++)); do
    local work
    work=$(mktemp -d /tmp/quellmark-first-frame.XXXXXX)
    result=$(one_start "$work" "$exe")
    rm -rf "$work"
    read -r launch shown clean <<<"$result"
    printf 'start %d: launch to first frame %s ms, window shown to first frame %s ms%s\n' \
      "$n" "$launch" "$shown" "$([ "$clean" = yes ] && echo "" || echo " (not ended cleanly)")"
    [ "$launch" != - ] && launches+=("$launch")
    [ "$shown" != - ] && shows+=("$shown")
  done
  printf 'median of %d: launch to first frame %s ms, window shown to first frame %s ms\n' \
    "$starts" "$(printf '%s\n' "${launches[@]}" | grep . | median)" \
    "$(printf '%s\n' "${shows[@]}" | grep . | median)"
}

if [ "${1:-}" = "--inside-display" ]; then
  shift
  measure "$@"
  exit
fi

starts=${1:-5}
if [ -z "${QUELLMARK_EXE:-}" ]; then
  scripts/setup >/dev/null
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "${QUELLMARK_JOBS:-3}" --target quellmark >/dev/null
fi
exe=$(readlink -f "${QUELLMARK_EXE:-build/windows/quellmark.exe}")

if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside-display "$exe" "$starts"
else
  measure "$exe" "$starts"
fi
