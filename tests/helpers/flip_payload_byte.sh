#!/usr/bin/env bash
# Damages a data file the way the container cannot notice: flips one byte of
# its payload (past the 8-byte header) such that the file still decodes, and
# prints the offset. Fails when no byte tried does.
#   flip_payload_byte.sh LZRW1_TOOL FILE
set -euo pipefail
tool=${1:?usage: flip_payload_byte.sh LZRW1_TOOL FILE}
file=${2:?usage: flip_payload_byte.sh LZRW1_TOOL FILE}
size=$(stat -c %s "$file")
flip() {  # offset: xor the byte there with 0x20
  local byte
  byte=$(od -An -tu1 -j "$1" -N1 "$file" | tr -d ' ')
  # shellcheck disable=SC2059
  printf "$(printf '\\%03o' $((byte ^ 32)))" | dd of="$file" bs=1 seek="$1" conv=notrunc status=none
}
for ((offset = size / 2; offset < size; offset += 97)); do
  flip "$offset"
  if "$tool" test -q "$file" 2>/dev/null; then
    echo "$offset"
    exit 0
  fi
  flip "$offset"
done
exit 1
