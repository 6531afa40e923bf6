#!/usr/bin/env bash
# Checks scripts/wine-shard-prefixes: every shard gets a fresh copy of a ready prefix, nothing of
# an older copy is left, and a prefix setup never finished or a bad count is refused.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
copy() { QUELLMARK_WINEPREFIX="$work/base" "$root/scripts/wine-shard-prefixes" "$@" 2>"$work/err"; }

mkdir -p "$work/base/drive_c/users"
echo settings >"$work/base/drive_c/users/kept.txt"
copy "$work/shards" 2 >/dev/null
[ $? -eq 1 ] || fail "a prefix without its ready mark was copied"
grep -q "run scripts/setup" "$work/err" || fail "the unready prefix's message does not name scripts/setup"

touch "$work/base/.quellmark-ready-2"
mkdir -p "$work/shards/1/drive_c"
echo stale >"$work/shards/1/drive_c/left-over.txt"
copy "$work/shards" 3 >/dev/null || fail "three shards of a ready prefix failed: $(cat "$work/err")"
for shard in 0 1 2; do
  cmp -s "$work/base/drive_c/users/kept.txt" "$work/shards/$shard/drive_c/users/kept.txt" ||
    fail "shard $shard is no copy of the prefix"
done
[ -e "$work/shards/1/drive_c/left-over.txt" ] && fail "an older copy's file outlived the new copy"
[ -e "$work/shards/3" ] && fail "a fourth shard was made for three"

for count in 0 -1 two ""; do
  copy "$work/shards" "$count" >/dev/null
  [ $? -eq 2 ] || fail "the count '$count' was taken"
done

if [ $failures -eq 0 ]; then
  echo "wine_shards_test: ok"
else
  exit 1
fi
