#!/bin/sh
# Stands in for the web browser in the tests: Wine's browser launcher runs it
# with the address to open, and it writes that address down, one a line.
[ -n "${TAMSOLVINE_URL_LOG:-}" ] || exit 1
printf '%s\n' "$*" >>"$TAMSOLVINE_URL_LOG"
