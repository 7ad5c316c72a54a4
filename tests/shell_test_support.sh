# The frame the shell tests share; sourced by them, not run on its own.
# Sourcing it gives the test a work directory of its own, $work, which goes
# when the test exits, and fail, which records a failure and lets the test go
# on to find the others; exit_if_failed then ends the test with 1.

work=$(mktemp -d)
failures=0

# What the test itself must undo on exit, such as ending the processes it
# started; a test that needs it defines its own after sourcing this file. It
# runs before the work directory goes, as those processes may write there,
# and a step of it that fails neither stops the rest nor fails the test.
cleanup() { :; }
trap 'cleanup || true; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

exit_if_failed() {
  [ "$failures" -eq 0 ] || exit 1
}

