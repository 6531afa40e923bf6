#!/usr/bin/env bash
# The program at rest, sampled for 60 s after a 10 s settle.
#   bench/idle_tray.sh [hidden|visible|caret|live] [seconds]
# It measures build/windows/quellmark_traced.exe, the shipped program with its frame trace.
# QUELLMARK_EXE names another build to measure; QUELLMARK_WINEPREFIX another Wine prefix;
# QUELLMARK_KEEP_TRACE a file to keep the frame trace in; QUELLMARK_PERF a file to record a perf
# profile of the program's threads in while sampled (where perf is installed).
# hidden (the default): quellmark.exe starts from the default settings with hide_to_tray and
#   start_minimized on and the update check off and goes to the notification area (minimised
#   while there is no icon). Goals: 0.1 % of one core and 25 MB.
# visible: the window open on Home after Done on the start-up dialog; its charts move as much as
#   the machine does.
# caret: as visible, with the caret blinking in the focused sidebar search field. Goal: 2 %.
# live: as visible, while a child of this script burns one core in bursts (0.4 s of every 0.9 s),
#   so the Home cards and charts move with every sample. Prints the milliseconds of CPU per frame
#   and checks each frame against a whole-window frame (drawn after the sampling by giving the
#   window a new size): a frame may cost the window thread at most 3 times its share of the
#   window's area of what the whole-window frame costs. Goals: 1.5 % of one core, and that bound.
# Fails when a goal is missed.
# Prints the CPU time as a share of one core and the private memory (under Wine the anonymous
# resident memory of the process, on Windows its PrivateUsage); under Wine also the frames drawn
# while sampled and the area they repainted (from QUELLMARK_FRAME_TRACE), and the diagnostics
# log's time from start to the first frame.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Where the default 1120 x 760 layout puts what the visible modes click, from the client area's
# top left in logical pixels (the virtual display runs at 96 DPI): the start-up dialog's Done and
# the sidebar's search field. The frames the clicks cause show whether they hit.
readonly kDoneButton="832 430"
readonly kSearchField="120 28"

# Under Wine: started again inside the virtual display to take the measurements.
measure() {
  set -euo pipefail
  local work=$1 mode=$2 seconds=$3 settle=$4
  export WINEPREFIX="${QUELLMARK_WINEPREFIX:-$root/build/wine-prefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local trace="$work/frames.txt"
  # The program traces only to a file beside itself.
  QUELLMARK_FRAME_TRACE="${trace##*/}" wine "$work/quellmark.exe" >"$work/output.txt" 2>&1 &
  local started=$SECONDS
  if [ "$mode" != hidden ]; then
    local window
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quellmark$' | head -1)
    sleep 3  # the first frame
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $kDoneButton click 1
    if [ "$mode" = caret ]; then
      sleep 1
      # shellcheck disable=SC2086
      xdotool mousemove --window "$window" $kSearchField click 1
    fi
    # Away from anything that reacts to the pointer.
    xdotool mousemove --window "$window" 1110 750
  fi
  sleep $((settle - (SECONDS - started) > 0 ? settle - (SECONDS - started) : 0))
  # The program's own Linux process: the one whose command line names this copy, without the
  # watchdog switch.
  local pid="" watchdog="" line
  for dir in /proc/[0-9]*; do
    line=$({ tr '\0' ' ' <"$dir/cmdline"; } 2>/dev/null || true)
    case "$line" in
      *"$work"*quellmark.exe*--quellmark-recovery-watchdog*) watchdog=${dir#/proc/} ;;
      *"$work"*quellmark.exe*) [ -z "$pid" ] && pid=${dir#/proc/} ;;
    esac
  done
  if [ -z "$pid" ]; then
    echo "quellmark.exe did not start" >&2
    cat "$work/output.txt" >&2
    return 1
  fi
  burner=""  # global: the exit trap reads it
  if [ "$mode" = live ]; then
    # Bursts of one busy core, so every one-second sample sees a different load.
    ( trap 'exit 0' TERM
      while :; do
        timeout 0.4 sh -c 'while :; do :; done' || true
        sleep 0.5
      done ) &
    burner=$!
    # Whatever ends this run ends the bursts too.
    trap 'kill "${burner:-}" 2>/dev/null || true' EXIT
    sleep 3  # the charts take up the new load
  fi
  local ticks
  ticks=$(getconf CLK_TCK)
  cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
  anon() { awk '/^RssAnon:/ { print $2 }' "/proc/$1/status"; }
  local start end peak=0 now from to
  touch "$trace"
  from=$(wc -l <"$trace")
  local profiler=""
  if [ -n "${QUELLMARK_PERF:-}" ]; then
    perf record -q -F 4000 -p "$pid" -o "$QUELLMARK_PERF" >/dev/null 2>&1 &
    profiler=$!
  fi
  # Each thread's nanoseconds on a CPU (schedstat): the window thread and the dashboard's
  # sampler are told apart.
  threads() {
    local task
    for task in /proc/"$1"/task/*; do
      { printf '%s ' "${task##*/}"; tr ' ' '_' <"$task/comm"; awk '{ print $1 }' "$task/schedstat"; } \
        2>/dev/null | tr '\n' ' '
      echo
    done
  }
  threads "$pid" >"$work/threads-before.txt"
  start=$(cpu "$pid")
  for ((i = 0; i < seconds; i++)); do
    sleep 1
    now=$(anon "$pid")
    [ "$now" -gt "$peak" ] && peak=$now
  done
  end=$(cpu "$pid")
  threads "$pid" >"$work/threads-after.txt"
  to=$(wc -l <"$trace")
  if [ -n "$profiler" ]; then
    kill -INT "$profiler" 2>/dev/null || true
    wait "$profiler" 2>/dev/null || true
  fi
  if [ "$mode" = live ]; then
    # A whole-window frame to measure the others against: a new size repaints everything.
    xdotool windowsize "$window" 1100 740
    sleep 3
  fi
  awk -v a="$start" -v b="$end" -v t="$ticks" -v s="$seconds" -v m="$(anon "$pid")" -v p="$peak" \
    -v mode="$mode" \
    'BEGIN { printf "%s %d s (Wine): CPU %.3f %% of one core, anonymous resident %.1f MB (peak %.1f MB)\n",
             mode, s, (b - a) * 100 / (t * s), m / 1024, p / 1024 }'
  local share
  share=$(awk -v a="$start" -v b="$end" -v t="$ticks" -v s="$seconds" \
    'BEGIN { printf "%.3f", (b - a) * 100 / (t * s) }')
  # Each line: milliseconds since start, pixels repainted, and their bounding box; then the
# window thread's CPU microseconds spent on the frame (building it, drawing it, showing it); the first
  # frame covers the whole client area.
  local whole
  whole=$(awk 'NR == 1 { print $5 "x" $6 }' "$trace")
  if [ "$mode" != hidden ] && [ -z "$whole" ]; then
    # A shown window has drawn its first frame by now: this build writes no trace.
    echo "frames drawn: not traced by this build"
  else
    sed -n "$((from + 1)),${to}p" "$trace" | awk -v s="$seconds" -v whole="$whole" '
      { frames++; pixels += $2; if ($2 > most) { most = $2; box = $5 "x" $6 } }
      $3 == 0 && $4 == 0 && $5 "x" $6 == whole { wholes++ }
      END {
        printf "frames drawn: %d (%.2f a second), %d px repainted, %d of the whole window %s", \
               frames, frames / s, pixels, wholes, whole
        if (frames) printf ", the largest %s (%d px)", box, most
        printf "\n"
      }'
  fi
  local failed=0
  if [ "$mode" = live ]; then
    awk -v a="$start" -v b="$end" -v t="$ticks" -v n="$(sed -n "$((from + 1)),${to}p" "$trace" | wc -l)" \
      'BEGIN { if (n) printf "CPU per frame: %.1f ms (the process over the frames drawn)\n", (b - a) * 1000 / t / n }'
    # Columns 7 to 10: the window thread's microseconds for the frame. The whole-window frame
    # is the last one after the new size.
    if ! sed -n "$((from + 1)),\$p" "$trace" | awk -v frames=$((to - from)) '
        NF < 11 { old = 1; exit }
        NR <= frames { cost[NR] = $7 + $8 + $9 + $10; px[NR] = $2; next }
        $3 == 0 && $4 == 0 && $2 == $5 * $6 { whole = $7 + $8 + $9 + $10; whole_px = $2 }
        END {
          if (old) { print "frame costs: not traced by this build"; exit 0 }
          if (!whole_px) { print "frame costs: no whole-window frame was drawn"; exit 1 }
          worst = 0
          for (i = 1; i <= frames; i++) {
            allowed = 3 * px[i] / whole_px * whole
            ratio = cost[i] / allowed
            if (ratio > worst) { worst = ratio; at = i }
            sum += cost[i]
          }
          printf "window thread per frame: %.2f ms on average; a whole-window frame (%d px) %.2f ms\n", \
                 frames ? sum / frames / 1000 : 0, whole_px, whole / 1000
          if (frames) printf "the costliest for its area: %.2f ms for %d px, %.2f of its bound (3 x its share of the whole)\n", \
                 cost[at] / 1000, px[at], worst
          exit worst > 1
        }'; then
      failed=1
    fi
  fi
  if [ "$mode" != hidden ]; then
    # The busiest threads over the sampling, as milliseconds of CPU a second; the dashboard's
    # sampler runs on the thread named quellmark-dashboard (15 characters under Linux).
    awk -v s="$seconds" '
      NR == FNR { before[$1] = $3; next }
      ($1 in before) { used = $3 - before[$1]; if (used > 0) printf "%s %s %.3f\n", $1, $2, used / 1e6 / s }
    ' "$work/threads-before.txt" "$work/threads-after.txt" | sort -k3 -rn | head -6 |
      awk '{ printf "thread %s (%s): %.3f ms of CPU a second\n", $1, $2, $3 }'
    if ! grep -q 'quellmark-dashb' "$work/threads-after.txt"; then
      echo "thread quellmark-dashboard: not named under this Wine"
    else
      awk -v s="$seconds" '
        NR == FNR { before[$1] = $3; next }
        $2 ~ /^quellmark-dashb/ { printf "sampler thread: %.3f ms of CPU a second\n", ($3 - before[$1]) / 1e6 / s }
      ' "$work/threads-before.txt" "$work/threads-after.txt"
    fi
  fi
  local goal=""
  case "$mode" in
    hidden) goal=0.1 ;;
    visible) goal=100 ;;
    caret) goal=2 ;;
    live) goal=1.5 ;;
  esac
  if awk -v s="$share" -v g="$goal" 'BEGIN { exit !(s > g) }'; then
    echo "FAILED: CPU $share % of one core, the goal is at most $goal %"
    failed=1
  fi
  if [ "$mode" = hidden ] && awk -v m="$(anon "$pid")" 'BEGIN { exit !(m > 25 * 1024) }'; then
    echo "FAILED: more than 25 MB resident while hidden"
    failed=1
  fi
  if [ -n "$watchdog" ]; then
    awk -v m="$(anon "$watchdog")" 'BEGIN { printf "watchdog: anonymous resident %.1f MB\n", m / 1024 }'
  fi
  grep -ho 'First frame drawn [0-9]* ms after start\.' "$work/quellmark-diagnostics.log" || true
  # This run's program only, by its id; its watchdog then restores nothing and ends.
  [ -n "$burner" ] && kill "$burner" 2>/dev/null
  [ -n "${QUELLMARK_KEEP_TRACE:-}" ] && cp "$trace" "$QUELLMARK_KEEP_TRACE"
  kill "$pid"
  wait || true
  return $failed
}

mode=hidden
case "${1:-}" in
  hidden | visible | caret | live)
    mode=$1
    shift
    ;;
esac

if [ "${1:-}" = "--inside-display" ]; then
  shift
  measure "$@"
  exit
fi

seconds=${1:-60}
settle=${QUELLMARK_IDLE_SETTLE:-10}

work=$(mktemp -d /tmp/quellmark-idle.XXXXXX)
trap 'rm -rf "$work"' EXIT

on_windows() {
  case "$(uname -s)" in MINGW* | MSYS* | CYGWIN*) return 0 ;; *) return 1 ;; esac
}

if on_windows; then
  exe_source=${QUELLMARK_EXE:-build/windows/quellmark_traced.exe}
else
  scripts/setup >/dev/null
  if [ -z "${QUELLMARK_EXE:-}" ]; then
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "${QUELLMARK_JOBS:-3}" --target quellmark_traced >/dev/null
  fi
  # The frame trace is read by the bench variant alone: the shipped program reads no variable.
  exe_source=${QUELLMARK_EXE:-build/windows/quellmark_traced.exe}
fi
cp "$exe_source" "$work/quellmark.exe"
if [ "$mode" = hidden ]; then
  sed -e 's/^hide_to_tray = false$/hide_to_tray = true/' \
      -e 's/^start_minimized = false$/start_minimized = true/' \
      tests/settings/golden/no_update_check.toml > "$work/settings.toml"
  grep -q '^hide_to_tray = true$' "$work/settings.toml"
  grep -q '^start_minimized = true$' "$work/settings.toml"
else
  cp tests/settings/golden/no_update_check.toml "$work/settings.toml"
  grep -q '^start_minimized = false$' "$work/settings.toml"
fi
grep -q '^check_for_updates = false$' "$work/settings.toml"

if on_windows; then
  if [ "$mode" != hidden ]; then
    echo "the visible modes are measured under Wine" >&2
    exit 2
  fi
  "$work/quellmark.exe" &
  sleep "$settle"
  pid=$(powershell -NoProfile -Command \
    "(Get-Process quellmark | Where-Object { \$_.Path -eq '$(cygpath -w "$work/quellmark.exe")' } |
      Sort-Object StartTime | Select-Object -First 1).Id")
  read -r cpu0 < <(powershell -NoProfile -Command "(Get-Process -Id $pid).TotalProcessorTime.TotalMilliseconds")
  sleep "$seconds"
  read -r cpu1 private < <(powershell -NoProfile -Command \
    "\$p = Get-Process -Id $pid; \"\$(\$p.TotalProcessorTime.TotalMilliseconds) \$(\$p.PrivateMemorySize64)\"")
  awk -v a="$cpu0" -v b="$cpu1" -v s="$seconds" -v m="$private" 'BEGIN {
    printf "idle %d s (Windows): CPU %.3f %% of one core, PrivateUsage %.1f MB\n",
           s, (b - a) / (s * 10), m / 1048576 }'
  taskkill //PID "$pid" //F >/dev/null
  exit 0
fi

if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$mode" --inside-display "$work" "$mode" "$seconds" \
    "$settle"
else
  measure "$work" "$mode" "$seconds" "$settle"
fi
