#!/usr/bin/env bash
# The least a frame that shows one changed line costs a window thread under Wine, on a virtual
# display: build/windows/quellmark_frame_floor.exe draws a 1120 x 760 window as the program does
# (on the CPU, glyphs kept as masks) and nothing else, while a second thread posts it a new
# number every second.
#   bench/frame_floor.sh [frames] [whole_ms]   (30 by default)
# Prints the medians of the one-line frames' steps, timed as the program's frame trace times
# them (handling the message, the raster, the copy), its whole-window frame, and what the frames
# would be allowed at 3 x their share of the window's area of a whole-window frame: of the
# floor's own, and, with whole_ms, of a whole-window frame of that many milliseconds over
# 814,000 px (bench/idle_tray.sh live prints the program's).
# QUELLMARK_WINEPREFIX names another Wine prefix. Measures only; it has no goal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

frames=${1:-30}
whole_ms=${2:-}

scripts/setup >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j "${QUELLMARK_JOBS:-3}" --target quellmark_frame_floor >/dev/null

export WINEPREFIX="${QUELLMARK_WINEPREFIX:-$root/build/wine-prefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
out=$(mktemp /tmp/quellmark-floor.XXXXXX)
trap 'rm -f "$out"' EXIT
xvfb-run -a -s "-screen 0 1920x1080x24" wine build/windows/quellmark_frame_floor.exe "$frames" \
  >"$out" 2>/dev/null
grep -v '^frame ' "$out"
read -r px fastest median < <(awk '/^frame / { print $2, $3 + $4 + $5 }' "$out" | sort -k2,2n |
  awk '{ px = $1; v[NR] = $2 } END { if (NR) print px, v[1], v[int(NR / 2) + 1] }')
read -r whole_px whole < <(awk '/^whole-window frame:/ { print $3, $6 + $9 + $12 }' "$out")
if [ -z "${median:-}" ] || [ -z "${whole_px:-}" ]; then
  echo "no frames were drawn"
  exit 1
fi
awk -v px="$px" -v fastest="$fastest" -v median="$median" -v whole_px="$whole_px" \
  -v whole="$whole" -v whole_ms="$whole_ms" 'BEGIN {
    own = 3 * px / whole_px * whole
    printf "allowed at 3 x its share of the floor'"'"'s own whole-window frame (%d us): %.0f us; the median is %.1f x that\n", \
           whole, own, median / own
    if (whole_ms != "") {
      program = 3 * px / 814000 * whole_ms * 1000
      printf "allowed at 3 x its share of a %.2f ms whole-window frame of 814000 px: %.0f us; the median is %.1f x that, the fastest %.1f x\n", \
             whole_ms, program, median / program, fastest / program
    }
  }'
