#!/usr/bin/env bash
# The open window's memory against its floor, under Wine on a virtual display.
#   bench/memory_floor.sh [home|visit] [seconds]   (home and 20 by default)
# The floor is build/windows/quellmark_memory_floor.exe: a window of the program's size that makes
# the same drawing stack (the Direct2D factory and DirectWrite; like the program, no render target)
# and draws one DirectWrite text on the CPU. Then the program (build/windows/quellmark_traced.exe,
# the shipped one with its cache trace) opens on Home (after
# Done on the start-up dialog) and is sampled every second. Prints the floor's anonymous resident
# memory, the program's peak and last, and the program's own share over the floor.
# Goal: the program's own share at its peak at most 60 MB. Fails when it is missed.
# visit: after Home, every page is opened from the Home tiles and the group pages' cards, the Log
#   page (512 entries: the visit runs build/windows/quellmark_seeded_log.exe, the traced program
#   built with its action log filled at start, since under Wine nothing acts) is scrolled top to bottom
#   with the wheel, and the window is closed to the notification area
#   (hide_to_tray on). Prints the floor, the visible peak, the memory after the visit, the memory
#   10 s after hiding and the CPU share over the next [seconds] hidden; and, for the last, what
#   the floor keeps once it hid and let go of its drawing stack. Goals: the own share at
#   the peak at most 60 MB; 10 s after hiding at most 40 MB resident; hidden at most 0.1 % of one
#   core.
# QUELLMARK_EXE names another build to measure; QUELLMARK_WINEPREFIX another Wine prefix;
# QUELLMARK_KEEP_SMAPS a file to keep the program's memory map in, 10 s after it hid (visit).
# Both modes also print the most each of the window's caches held at once (bytes and entries),
# the entries it dropped to stay within its bound, and the bound.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

readonly kDoneButton="832 430"

anon() { awk '/^RssAnon:/ { print $2 }' "/proc/$1/status"; }
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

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

# Where the default 1120 x 760 layout puts what the visit clicks, from the client area's top left
# in logical pixels (the virtual display runs at 96 DPI): Home's tiles for the sidebar's sections,
# the first card of a group page and the distance between cards, and Home in the breadcrumb.
readonly kProcessListTile="396 587" kFeaturesTile="675 587" kPowerPlansTile="954 587"
readonly kPriorityTile="375 653" kCpuTile="644 653" kLogTile="892 653"
readonly kSettingsTile="465 719" kAboutTile="761 719"
readonly kFirstCard=117 kCardStep=66 kCardX=600
readonly kBreadcrumbHome="301 50"
# The most cards a group page shows; a press below the last card lands on the empty page.
readonly kMostCards=7

# The floor's anonymous resident memory in kB; with `released`, also what it keeps 10 s after it
# hid and let go of its device (5 s after it showed).
floor_memory() {
  local work=$1 seconds=$2 released=${3:-}
  if [ -n "$released" ]; then
    wine "$work/quellmark_memory_floor.exe" 60 5 >"$work/floor.txt" 2>&1 &
  else
    wine "$work/quellmark_memory_floor.exe" $((seconds + 10)) >"$work/floor.txt" 2>&1 &
  fi
  timeout 60 xdotool search --sync --onlyvisible --name '^Quellmark memory floor$' >/dev/null
  sleep 4
  local floor_pid
  floor_pid=$(process_of "$work" quellmark_memory_floor.exe)
  if [ -n "$released" ]; then
    local shown
    shown=$(anon "$floor_pid")
    sleep 11
    echo "$shown $(anon "$floor_pid")"
  else
    anon "$floor_pid"
  fi
  kill "$floor_pid"
  wait || true
}

# quellmark.exe started and its start-up dialog closed; sets `window` and `pid`.
start_on_home() {
  local work=$1
  # The program writes the most each of its caches held beside itself.
  QUELLMARK_CACHE_TRACE=caches.txt wine "$work/quellmark.exe" >"$work/output.txt" 2>&1 &
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quellmark$' | head -1)
  sleep 3
  # shellcheck disable=SC2086
  xdotool mousemove --window "$window" $kDoneButton click 1
  xdotool mousemove --window "$window" 1110 750
  pid=$(process_of "$work" quellmark.exe)
}

measure_home() {
  set -euo pipefail
  local work=$1 seconds=$2 floor window pid peak=0 now=0
  floor=$(floor_memory "$work" "$seconds")
  start_on_home "$work"
  for ((i = 0; i < seconds; i++)); do
    sleep 1
    now=$(anon "$pid")
    [ "$now" -gt "$peak" ] && peak=$now
  done
  kill "$pid"
  wait || true
  print_caches "$work"
  awk -v f="$floor" -v p="$peak" -v n="$now" 'BEGIN {
    printf "floor %.1f MB; quellmark.exe on Home: peak %.1f MB, last %.1f MB; own share at the peak %.1f MB\n",
           f / 1024, p / 1024, n / 1024, (p - f) / 1024
    if (p - f > 60 * 1024) { print "FAILED: the own share is over 60 MB"; exit 1 }
  }'
}

measure_visit() {
  set -euo pipefail
  local work=$1 seconds=$2 floor floor_hidden window pid peak=0 pages=0
  read -r floor floor_hidden < <(floor_memory "$work" "$seconds" released)
  start_on_home "$work"
  sleep 5
  sample() {
    local now
    now=$(anon "$pid")
    [ "$now" -gt "$peak" ] && peak=$now
    return 0
  }
  # A press, time for the page to draw, and Escape for the dialog a power-plan page brings up
  # under Wine (nothing else on these pages answers Escape).
  press() {
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $1 click 1
    sleep 1.2
    xdotool key Escape
    sleep 0.3
    sample
  }
  local tile card
  for tile in "$kProcessListTile" "$kAboutTile" "$kLogTile"; do
    press "$tile"
    pages=$((pages + 1))
    press "$kBreadcrumbHome"
  done
  for tile in "$kFeaturesTile" "$kPowerPlansTile" "$kPriorityTile" "$kCpuTile" "$kSettingsTile"; do
    for ((card = 0; card < kMostCards; card++)); do
      press "$tile"
      press "$kCardX $((kFirstCard + card * kCardStep))"
      press "$kBreadcrumbHome"
    done
    pages=$((pages + 1))
  done
  # The log, scrolled top to bottom with the wheel: 512 rows of 35 px, 60 px a notch.
  press "$kLogTile"
  xdotool mousemove --window "$window" 680 400
  for ((i = 0; i < 64; i++)); do
    xdotool click --delay 40 --repeat 5 5
    sample
  done
  sleep 2
  sample
  local visited
  visited=$(anon "$pid")
  # Closed with hide_to_tray on: to the notification area, as a user closes it. (Without a
  # window manager on the virtual display a minimise never reaches the program.)
  xdotool key alt+F4
  sleep 10
  if [ ! -e "/proc/$pid" ]; then
    echo "FAILED: quellmark.exe ended instead of hiding to the notification area"
    return 1
  fi
  local hidden ticks start end
  hidden=$(anon "$pid")
  [ -n "${QUELLMARK_KEEP_SMAPS:-}" ] && cp "/proc/$pid/smaps" "$QUELLMARK_KEEP_SMAPS"
  ticks=$(getconf CLK_TCK)
  start=$(cpu "$pid")
  sleep "$seconds"
  end=$(cpu "$pid")
  local shown=no
  xdotool search --onlyvisible --name '^Quellmark$' >/dev/null && shown=yes
  kill "$pid"
  wait || true
  print_caches "$work"
  awk -v f="$floor" -v p="$peak" -v v="$visited" -v h="$hidden" -v a="$start" -v b="$end" \
    -v t="$ticks" -v s="$seconds" -v shown="$shown" -v fh="$floor_hidden" 'BEGIN {
    printf "floor %.1f MB; 10 s after it hid and let go of its drawing stack %.1f MB\n", f / 1024, fh / 1024
    printf "visible peak %.1f MB (own share %.1f MB)\n", p / 1024, (p - f) / 1024
    printf "after the visit %.1f MB (own share %.1f MB)\n", v / 1024, (v - f) / 1024
    printf "10 s after hiding %.1f MB (%.1f MB over the hidden floor)%s\n", h / 1024, (h - fh) / 1024,
           shown == "yes" ? "; the window is still shown" : ""
    cpu = (b - a) * 100 / (t * s)
    printf "hidden %d s: CPU %.3f %% of one core\n", s, cpu
    failed = 0
    if (p - f > 60 * 1024) { print "FAILED: the own share at the peak is over 60 MB"; failed = 1 }
    if (h > 40 * 1024) { print "FAILED: over 40 MB resident 10 s after hiding"; failed = 1 }
    if (cpu > 0.1) { print "FAILED: hidden over 0.1 % of one core"; failed = 1 }
    exit failed
  }'
}

# The cache trace the program left: one line per cache.
print_caches() {
  local file=$1/caches.txt
  if [ ! -s "$file" ]; then
    echo "caches: not traced by this build"
    return 0
  fi
  echo "caches at their most (bytes, entries, entries dropped, bound in bytes):"
  awk '{ printf "  %-20s %10.1f KB %7d entries %6d dropped  bound %s\n", $1, $2 / 1024, $3, $4,
         $5 ? sprintf("%.0f KB", $5 / 1024) : "none (one frame)" }' "$file"
}

measure() {
  set -euo pipefail
  local mode=$1
  shift
  export WINEPREFIX="${QUELLMARK_WINEPREFIX:-$root/build/wine-prefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  "measure_$mode" "$@"
}

if [ "${1:-}" = "--inside-display" ]; then
  shift
  measure "$@"
  exit
fi

mode=home
case "${1:-}" in
  home | visit)
    mode=$1
    shift
    ;;
esac
seconds=${1:-20}
work=$(mktemp -d /tmp/quellmark-memory.XXXXXX)
trap 'rm -rf "$work"' EXIT
scripts/setup >/dev/null
if [ -z "${QUELLMARK_EXE:-}" ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "${QUELLMARK_JOBS:-3}" \
    --target quellmark_traced quellmark_seeded_log quellmark_memory_floor >/dev/null
fi
# The cache trace is read by the bench variants alone: the shipped program reads no variable.
program=build/windows/quellmark_traced.exe
[ "$mode" = visit ] && program=build/windows/quellmark_seeded_log.exe
cp "${QUELLMARK_EXE:-$program}" "$work/quellmark.exe"
cp build/windows/quellmark_memory_floor.exe "$work/"
if [ "$mode" = visit ]; then
  sed -e 's/^hide_to_tray = false$/hide_to_tray = true/' \
    tests/settings/golden/no_update_check.toml >"$work/settings.toml"
  grep -q '^hide_to_tray = true$' "$work/settings.toml"
else
  cp tests/settings/golden/no_update_check.toml "$work/settings.toml"
fi
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside-display "$mode" "$work" "$seconds"
else
  measure "$mode" "$work" "$seconds"
fi
