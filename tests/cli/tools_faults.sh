#!/usr/bin/env bash
# Faults injected into the system calls behind an output (strace): whichever
# lock or close fails, the command fails or its output is whole, nothing is
# left beside it, and a failed close of the output is never taken for
# success. --rm makes the output's folder durable before the input goes.
#   tools_faults.sh LZRW1_TOOL
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

awk 'BEGIN { srand(11); for (i = 0; i < 4000; i++) printf "%d %s\n", int(rand() * 1e9), "T-KM50 wave table" }' >data
mkdir run

# How many calls of a kind a run makes, to inject into each in turn.
calls() {  # calls SYSCALL COMMAND...
  strace -f -qq -o trace -e trace="$1" "${@:2}" >/dev/null 2>&1
  grep -c "$1(" trace
}

# The case's outcome: a failure leaves the folder as it was; a success
# leaves a whole output. A failed close of the output itself must fail.
judge() {  # judge CASE STATUS OUTPUT OLD_CONTENT
  local left
  left=$(ls -A run | grep -v -x -e data -e "$3")
  [ -z "$left" ] || fail "$1: left $left"
  if [ "$2" -eq 0 ]; then
    "$tool" decompress -q -c "run/$3" 2>/dev/null | cmp -s - data || fail "$1: exit 0, output not whole"
  elif [ -n "$4" ]; then
    [ "$(cat "run/$3")" == "$4" ] || fail "$1: failed, and the old output changed"
  else
    [ ! -e "run/$3" ] || fail "$1: failed, and left an output"
  fi
}

for force in "" -f; do
  setup() {
    rm -rf run && mkdir run && cp data run/data
    [ -z "$force" ] || echo "old output" >run/data.lzh
  }
  old=""
  [ -z "$force" ] || old="old output"
  setup
  n=$(calls flock "$tool" compress -q $force run/data)
  for k in $(seq "$n"); do
    setup
    strace -f -qq -o /dev/null -e trace=flock -e inject=flock:error=ENOLCK:when="$k" \
      "$tool" compress -q $force run/data 2>/dev/null
    judge "compress $force, flock $k of $n fails" $? data.lzh "$old"
  done

  setup
  n=$(calls close "$tool" compress -q $force run/data)
  for k in $(seq "$n"); do
    setup
    strace -f -qq -o trace -e trace=openat,close -e inject=close:error=EIO:when="$k" \
      "$tool" compress -q $force run/data 2>/dev/null
    status=$?
    judge "compress $force, close $k of $n fails" "$status" data.lzh "$old"
    # The first close of the descriptor the output's open returned.
    output_close=$(awk '/openat\(.*(O_TMPFILE|\/\.data\.lzh\.)/ { fd = $NF }
                        fd != "" && index($0, "close(" fd ")") { print; exit }' trace)
    if [[ "$output_close" == *INJECTED* ]] && [ "$status" -eq 0 ]; then
      fail "compress $force: the output's close failed, and the command said it went well"
    fi
  done
done

# --rm: the folder that holds the new name is synced before the input goes.
rm -rf run && mkdir run && cp data run/data
strace -f -qq -o trace -e trace=openat,fsync,unlink,unlinkat "$tool" compress -q --rm run/data
folder_fd=$(grep -E 'openat\(AT_FDCWD, "run".*O_DIRECTORY' trace | tail -1 | sed 's/.*= //')
synced_at=$(grep -n "fsync($folder_fd)" trace | tail -1 | cut -d: -f1)
removed_at=$(grep -n 'unlink.*"run/data"' trace | cut -d: -f1)
[ -n "$folder_fd" ] && [ -n "$synced_at" ] && [ -n "$removed_at" ] && [ "$synced_at" -lt "$removed_at" ] ||
  fail "compress --rm: the output's folder was not synced before the input was removed"
# The same with standard output, a file the shell has just made.
rm -rf run && mkdir run && cp data run/data
strace -f -qq -o trace -e trace=openat,fsync,unlink,unlinkat "$tool" compress -q --rm -c run/data >run/out.lzh
folder_fd=$(grep -E 'openat\(AT_FDCWD, ".*/run".*O_DIRECTORY' trace | tail -1 | sed 's/.*= //')
synced_at=$(grep -n "fsync($folder_fd)" trace | tail -1 | cut -d: -f1)
removed_at=$(grep -n 'unlink.*"run/data"' trace | cut -d: -f1)
[ -n "$folder_fd" ] && [ -n "$synced_at" ] && [ -n "$removed_at" ] && [ "$synced_at" -lt "$removed_at" ] ||
  fail "compress --rm -c: the output's folder was not synced before the input was removed"

[ "$failures" -eq 0 ] || exit 1
echo "all fault checks passed"
