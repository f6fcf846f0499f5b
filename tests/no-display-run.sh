#!/usr/bin/env bash
# Runs tamsolvine.exe with no display, as a user without a screen would: Wine
# cannot make its window, and the program must say so and end at once with
# exit code 1, not crash, hang or claim success.
#
#   no-display-run.sh TAMSOLVINE_EXE
#
# Expects the Wine prefix to be set up (scripts/wine-env).
set -uo pipefail
exe=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT

code=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 wine "$exe" </dev/null >/dev/null 2>"$err" || code=$?
status=0
if [ "$code" -ne 1 ]; then
    echo "exit code $code, expected 1 (124: still running after 60 s)"
    status=1
fi
if ! grep -q "^Tamsolvine cannot run: the system would not create its window" "$err"; then
    echo "it did not say why on standard error"
    status=1
fi
if grep -q -i "unhandled\|page fault\|backtrace" "$err"; then
    echo "it crashed"
    status=1
fi
[ "$status" -eq 0 ] || cat "$err"
exit "$status"
