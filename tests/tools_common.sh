# Sourced by the tools' shell tests: a private working folder, removed at the
# end, the failure count, and run, which keeps the status, standard output
# and standard error of "$tool" with the arguments given.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

run() {
  "$tool" "$@" >stdout 2>stderr
  status=$?
}
