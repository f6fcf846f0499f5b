#!/usr/bin/env bash
# Runs tamsolvine.exe on the current display with no one at it: once both
# buttons are enabled it saves a picture of the window, prints the two counts
# as the window shows them and closes the window as a user would. Exits with
# the program's exit code (70 when the probe had to give up).
#
#   headless-run.sh PROBE_CLI_EXE TAMSOLVINE_EXE PICTURE.png [EXPECTED_COUNT]
#
# With EXPECTED_COUNT it also fails when a count differs or no picture was
# made. Expects DISPLAY and the Wine prefix to be set up (scripts/wine-env).
set -uo pipefail

probe=$1 exe=$2 picture=$3 expected=${4:-}
title="Tamsolvine V6.1 Beta (12 Core Max - 6 + 6)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hold="$work/picture-taken"

wine "$probe" "$exe" --hold "$hold" --timeout 120 >"$work/out" 2>"$work/err" </dev/null &
probe_pid=$!

# The probe gives up by itself after its own time-outs; this one is longer.
ready=""
for _ in $(seq 2400); do
    if tr -d '\r' <"$work/out" | grep -qx ready; then ready=1; break; fi
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$ready" ]; then
    echo "gave up waiting for the counts (240 s)" >&2
    cat "$work/out" "$work/err" >&2
    kill "$probe_pid" 2>/dev/null
    wait "$probe_pid"
    exit 70
fi

rm -f "$picture"
window_id=$(xwininfo -name "$title" 2>/dev/null | awk '/Window id:/ { print $4; exit }')
if [ -n "$window_id" ]; then
    import -window "$window_id" "$picture" 2>"$work/import-err" ||
        cat "$work/import-err" >&2
else
    # Where the program puts its window, off the whole screen instead.
    echo "no X window named \"$title\": taking the screen at 200,200" >&2
    import -window root -crop 320x276+200+200 +repage "$picture" 2>"$work/import-err" ||
        cat "$work/import-err" >&2
fi
touch "$hold"

code=0
wait "$probe_pid" || code=$?
tr -d '\r' <"$work/out" >"$work/lines"
grep -v -x ready "$work/lines"
cat "$work/err" >&2

if [ -n "$expected" ]; then
    for side in left right; do
        if ! grep -qx "$side count: $expected" "$work/lines"; then
            echo "the $side count is not $expected" >&2
            [ "$code" -ne 0 ] || code=1
        fi
    done
    if [ ! -s "$picture" ]; then
        echo "no picture was saved at $picture" >&2
        [ "$code" -ne 0 ] || code=1
    fi
fi
[ -s "$picture" ] && echo "picture of the window: $picture"
exit "$code"
