#!/usr/bin/env bash
# Points a PE32+ image's load configuration directory at its `_load_config_used` structure, which
# GNU ld leaves unset. Fails when the symbol is missing, the image is not PE32+, or a directory is
# already set to something else.
#   load_config.sh NM IMAGE
set -euo pipefail
nm=$1
image=$2

u16() { od -An -tu2 -j "$1" -N2 "$image" | tr -d ' '; }
u32() { od -An -tu4 -j "$1" -N4 "$image" | tr -d ' '; }
u64() { od -An -tu8 -j "$1" -N8 "$image" | tr -d ' '; }
put32() {
  local value=$2 bytes=""
  for _ in 1 2 3 4; do
    bytes+=$(printf '\\x%02x' $((value & 0xff)))
    value=$((value >> 8))
  done
  printf "$bytes" | dd of="$image" bs=1 seek="$1" conv=notrunc status=none
}

pe=$(u32 60)
optional=$((pe + 24))
[ "$(u16 "$optional")" = 523 ] || { echo "$image: not a PE32+ image" >&2; exit 1; }
base=$(u64 $((optional + 24)))
symbol=""
while read -r value _ name; do
  [ "$name" = _load_config_used ] && symbol=$value
done < <("$nm" "$image")
[ -n "$symbol" ] || { echo "$image: no _load_config_used" >&2; exit 1; }
rva=$((0x$symbol - base))

# The structure's own Size field, found through the section that holds it.
sections=$(u16 $((pe + 6)))
table=$((optional + $(u16 $((pe + 20)))))
offset=""
for ((i = 0; i < sections; i++)); do
  header=$((table + 40 * i))
  address=$(u32 $((header + 12)))
  raw=$(u32 $((header + 16)))
  if [ "$rva" -ge "$address" ] && [ "$rva" -lt $((address + raw)) ]; then
    offset=$(($(u32 $((header + 20))) + rva - address))
  fi
done
[ -n "$offset" ] || { echo "$image: _load_config_used is in no section" >&2; exit 1; }
size=$(u32 "$offset")

directory=$((optional + 112 + 8 * 10))
current_rva=$(u32 "$directory")
current_size=$(u32 $((directory + 4)))
if [ "$current_rva" != 0 ] && { [ "$current_rva" != "$rva" ] || [ "$current_size" != "$size" ]; }; then
  echo "$image: a load configuration is already set" >&2
  exit 1
fi
put32 "$directory" "$rva"
put32 $((directory + 4)) "$size"
