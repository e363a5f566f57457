#!/usr/bin/env bash
# Runs a Windows program under Wine in a private Wine folder:
#   wine_run.sh PREFIX PROGRAM [ARGS...]
# A new folder is 64-bit (it runs 64-bit and 32-bit programs, as 64-bit
# Windows does) unless WINEARCH=win32 asks for a 32-bit one; a folder keeps
# the kind it was made as. A program file runs under the loader of its own
# kind: a 32-bit program started by the 64-bit loader would run as a child of
# start.exe, which would take its signals and exit status. Wine's own
# programs (cmd, reg, wineboot) run as the folder's kind.
#   wine_run.sh --start PREFIX   (a server that stays up, for many runs)
#   wine_run.sh --end PREFIX     (ends the folder's wineserver unless in use)
#   wine_run.sh --kill PREFIX    (ends it now, for a test that owns the folder)
#   wine_run.sh --system-folder PREFIX PROGRAM
#                                (the native path of the system folder that
#                                PROGRAM writes to in that folder: syswow64
#                                for a 32-bit program in a 64-bit folder)
# The folder is set up once (by whichever run comes first). Every run holds a
# shared lock on it; the last one to finish ends that folder's wineserver
# (wineserver -k with this WINEPREFIX), so nothing of Wine outlives the tests
# and no other Wine folder is touched. The exit status is the program's.
#
# The server is only ever ended that way. One that Wine starts by itself
# ends itself a few seconds after its last program, and a program that
# starts just then is killed with the server, at exit status 1 and without
# a word: every server here is started persistent (-p), before the program.
set -uo pipefail

mode=run
case "${1:-}" in
  --start | --end | --kill | --system-folder)
    mode=${1#--}
    shift
    ;;
esac
prefix=${1:?usage: wine_run.sh PREFIX PROGRAM [ARGS...]}
shift
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
arch=${WINEARCH:-win64}
if [ -f "$prefix/system.reg" ]; then
  made=$(sed -n 's/^#arch=//p' "$prefix/system.reg")
  if [ -n "${WINEARCH:-}" ] && [ "$made" != "$WINEARCH" ]; then
    echo "wine_run.sh: $prefix is a ${made:-?} folder, not $WINEARCH" >&2
    exit 125
  fi
  arch=${made:-$arch}
fi
export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs in a fresh folder.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
lock=$prefix.lock
# Debian's Wine keeps a server's socket under $TMPDIR: callers with another
# TMPDIR would start a second server on the same folder, which the first
# one's end would not reach. Pinned, every caller meets the same server.
export TMPDIR=/tmp
# Wine reads the command line and file names in the locale's character set;
# ours are UTF-8.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
# The loaders themselves, not Debian's wrapper, which takes the 32-bit one
# whenever it is installed.
loader() {  # 32 or 64
  local path=/usr/lib/wine/wine
  [ "$1" = 64 ] && path=/usr/lib/wine/wine64
  if [ -n "${WINE:-}" ]; then
    echo "$WINE"
  elif [ -x "$path" ]; then
    echo "$path"
  else
    echo "wine_run.sh: no $1-bit Wine loader ($path)" >&2
    exit 125
  fi
}
folder_bits=64
[ "$arch" = win32 ] && folder_bits=32
wine=$(loader $folder_bits)
# The kind of a program file, from its PE header's machine field.
program_bits() {
  local pe machine
  pe=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$pe" ] || return 1
  machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
  case $machine in
    014c) echo 32 ;;
    8664) echo 64 ;;
    *) return 1 ;;
  esac
}

# The last one out ends the server: nobody else holds the lock shared.
end_server() {
  if flock -n -x 9; then
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
  fi
}

if [ $mode = system-folder ]; then
  windows="$prefix/drive_c/windows"
  if [ "$folder_bits" = 64 ] && [ "$(program_bits "${1:?}")" = 32 ]; then
    echo "$windows/syswow64"
  else
    echo "$windows/system32"
  fi
  exit 0
fi
if [ $mode = end ]; then
  [ -d "$prefix" ] || exit 0
  exec 9>"$lock"
  end_server
  exit 0
fi
if [ $mode = kill ]; then
  [ -d "$prefix" ] || exit 0
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  exit 0
fi

# A lock not taken must not be taken for granted: a run without it could be
# ended by another run's end of the server, and would die without a word.
lock_or_fail() {
  flock "$@" || {
    echo "wine_run.sh: cannot lock $lock for the Wine folder $prefix" >&2
    exit 125
  }
}

# The shared lock first: while it is held no other run ends the server, so
# the one made ready below is the one the program meets.
exec 9>"$lock"
lock_or_fail -s 9
# One run at a time sets up the folder and starts its server.
exec 8>"$lock.init"
lock_or_fail 8
if [ ! -f "$prefix/system.reg" ]; then
  "$wine" wineboot --init </dev/null &>/dev/null 8>&- 9>&-
  wineserver -w
fi
# A new server's helpers (services, devices) start with its first program
# and live as long as it: started by a program of their own, they do not
# hold the caller's output open, where a caller reading it would wait for
# them forever. With a server running already, -p does nothing and fails.
if wineserver -p </dev/null &>/dev/null 8>&- 9>&-; then
  "$wine" cmd /c exit 0 </dev/null &>/dev/null 8>&- 9>&-
fi
flock -u 8
exec 8>&-
[ $mode = start ] && exit 0
run=$wine
if [ -f "$1" ] && bits=$(program_bits "$1"); then
  if [ "$bits" = 64 ] && [ "$folder_bits" = 32 ]; then
    echo "wine_run.sh: $1 is a 64-bit program and $prefix a 32-bit folder" >&2
    exit 125
  fi
  run=$(loader "$bits")
fi
# Wine and the server it starts must not inherit the lock.
"$run" "$@" 9>&-
status=$?
flock -u 9
[ "${WINE_KEEP_SERVER:-0}" = 1 ] || end_server
exit $status
