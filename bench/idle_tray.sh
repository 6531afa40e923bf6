#!/usr/bin/env bash
# The program at rest: quellmark.exe starts from the default settings with hide_to_tray and
# start_minimized on and the update check off, goes to the notification area (minimised while
# there is no icon), and is sampled for 60 s. Prints its CPU time as a share of one core and its
# private memory: under Wine the anonymous resident memory of its process, on Windows its
# PrivateUsage. Goals: 0.1 % and 25 MB.
#   bench/idle_tray.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Under Wine: started again inside the virtual display to take the measurements.
measure() {
  set -euo pipefail
  local work=$1 seconds=$2 settle=$3
  export WINEPREFIX="$root/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine "$work/quellmark.exe" >"$work/output.txt" 2>&1 &
  sleep "$settle"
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
  local ticks
  ticks=$(getconf CLK_TCK)
  cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
  anon() { awk '/^RssAnon:/ { print $2 }' "/proc/$1/status"; }
  local start end peak=0 now
  start=$(cpu "$pid")
  for ((i = 0; i < seconds; i++)); do
    sleep 1
    now=$(anon "$pid")
    [ "$now" -gt "$peak" ] && peak=$now
  done
  end=$(cpu "$pid")
  awk -v a="$start" -v b="$end" -v t="$ticks" -v s="$seconds" -v m="$(anon "$pid")" -v p="$peak" \
    'BEGIN { printf "idle %d s (Wine): CPU %.3f %% of one core, anonymous resident %.1f MB (peak %.1f MB)\n",
             s, (b - a) * 100 / (t * s), m / 1024, p / 1024 }'
  if [ -n "$watchdog" ]; then
    awk -v m="$(anon "$watchdog")" 'BEGIN { printf "watchdog: anonymous resident %.1f MB\n", m / 1024 }'
  fi
  # This run's program only, by its id; its watchdog then restores nothing and ends.
  kill "$pid"
  wait || true
}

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
  exe_source=${QUELLMARK_EXE:-build/windows/quellmark.exe}
else
  scripts/setup >/dev/null
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "${QUELLMARK_JOBS:-3}" --target quellmark >/dev/null
  exe_source=build/windows/quellmark.exe
fi
cp "$exe_source" "$work/quellmark.exe"
sed -e 's/^hide_to_tray = false$/hide_to_tray = true/' \
    -e 's/^start_minimized = false$/start_minimized = true/' \
    tests/settings/golden/no_update_check.toml > "$work/settings.toml"
grep -q '^check_for_updates = false$' "$work/settings.toml"
grep -q '^hide_to_tray = true$' "$work/settings.toml"
grep -q '^start_minimized = true$' "$work/settings.toml"

if on_windows; then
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
  xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside-display "$work" "$seconds" "$settle"
else
  measure "$work" "$seconds" "$settle"
fi
