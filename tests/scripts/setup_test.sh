#!/usr/bin/env bash
# Checks scripts/setup's own guards: every command and font resolves to a listed package, a
# package dropped from the list is named by its command or font, and a failing wineboot leaves no
# ready prefix.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The real list covers every command.
if ! out=$("$root/scripts/setup" --check 2>&1); then
  fail "setup --check failed on the real package list: $out"
fi

# A package removed from the list makes the check stop and name the command or font it provides.
for case in "xdotool:xdotool" "cmake:ctest" "libwine:wineserver" "clang-14:clang-14" \
    "fonts-noto-cjk:NotoSansCJK-Regular.ttc" "fonts-dejavu-core:DejaVuSans.ttf"; do
  package=${case%%:*}
  command=${case#*:}
  mkdir -p "$work/$package/scripts"
  sed -E "/^packages=\(/,/^\)/ s/(^| )$package( |$)/\1\2/" "$root/scripts/setup" \
    >"$work/$package/scripts/setup"
  if grep -A8 '^packages=(' "$work/$package/scripts/setup" | grep -qE "(^| )$package( |$)"; then
    fail "the test could not drop $package from the list"
    continue
  fi
  if out=$(bash "$work/$package/scripts/setup" --check 2>&1); then
    fail "setup --check passed without $package in the list"
  elif ! grep -q "'$command'" <<<"$out"; then
    fail "setup --check without $package did not name '$command': $out"
  fi
done

# A wineboot that fails leaves no ready marker, so the next run makes the prefix again.
prefix="$work/prefix"
if QUELLMARK_WINEPREFIX="$prefix" QUELLMARK_SETUP_WINEBOOT=false "$root/scripts/setup" \
    >"$work/wineboot.log" 2>&1; then
  fail "setup succeeded although wineboot failed"
fi
if [ -e "$prefix/.quellmark-ready-2" ]; then
  fail "a failed wineboot left the ready marker"
fi
grep -q "wineboot failed" "$work/wineboot.log" || fail "no wineboot failure message: $(cat "$work/wineboot.log")"

if [ $failures -eq 0 ]; then
  echo "setup checks: ok"
fi
exit $((failures > 0))
