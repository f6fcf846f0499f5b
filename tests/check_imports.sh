#!/usr/bin/env bash
# Checks that an executable imports only DLLs that every Windows has, none of
# the functions named before --requires (ones that must be looked up at run
# time instead, so the program still starts where they are missing), and
# every function named after it.
#
#   check_imports.sh OBJDUMP EXE [NEVER...] [--requires NEEDED...]
set -euo pipefail
objdump=$1 exe=$2
shift 2
never=() needed=()
while [ $# -gt 0 ] && [ "$1" != --requires ]; do never+=("$1"); shift; done
[ $# -gt 0 ] && shift
needed=("$@")
allowed='^(kernel32|user32|gdi32|comctl32|shell32|advapi32|ole32|msvcrt)\.dll$'

imports=$("$objdump" -p "$exe")
imported() { grep -Eq "^\s+[0-9a-f]+\s+[0-9]+\s+$1\$" <<<"$imports"; }
status=0
while read -r dll; do
    if ! grep -Eq "$allowed" <<<"$(tr 'A-Z' 'a-z' <<<"$dll")"; then
        echo "imports a DLL that not every Windows has: $dll"
        status=1
    fi
done < <(echo "$imports" | sed -n 's/^\s*DLL Name: //p')
for name in "${never[@]}"; do
    if imported "$name"; then
        echo "imports $name, which must be looked up at run time"
        status=1
    fi
done
for name in "${needed[@]}"; do
    if ! imported "$name"; then
        echo "does not import $name"
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "imports: $(echo "$imports" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
exit "$status"
