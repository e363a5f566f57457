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

# Test data made the same way on every machine: COUNT numbered lines of
# text, and COUNT bytes of noise from a generator started at SEED.
text_lines() {
  awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "line %d of the T-KM50 driver set %d\n", i, i * 7919 % 1000 }'
}
noise_bytes() {
  awk -v x="$1" -v n="$2" 'BEGIN { for (i = 0; i < n; i++) { x = (x * 69069 + 1) % 4294967296; printf "%c", int(x / 16777216) } }'
}
