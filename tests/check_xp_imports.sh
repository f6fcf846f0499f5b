#!/usr/bin/env bash
# Checks that an executable starts on Windows XP without a service pack: it
# asks for subsystem version 5.1 at most, and every function it imports from
# a system DLL other than the C runtime exists there.
#
#   check_xp_imports.sh OBJDUMP CXX EXE
#
# The C runtime's imports (msvcrt.dll) are left out: its headers know no
# Windows versions, and MinGW-w64 reaches the functions that XP's msvcrt.dll
# lacks through wrappers of its own, which import nothing late.
#
# A function is taken to exist on XP when the MinGW-w64 headers declare it
# for an XP target (_WIN32_WINNT 0x0501) and it is not on the list below of
# later ones that the headers declare for any target. The check compiles a
# file that takes the address of every such import; the compiler names the
# ones it does not know.
set -euo pipefail
# Plain quotes in the compiler's messages, and one sort order everywhere.
export LC_ALL=C
objdump=$1 cxx=$2 exe=$3

# Later than XP RTM, declared by the headers all the same.
later=(
    GetSystemTimes                                  # XP SP1
    EncodePointer DecodePointer IsWow64Process      # XP SP2
    GetLogicalProcessorInformation                  # XP SP3
    GetTickCount64                                  # Vista
    InitializeSRWLock AcquireSRWLockExclusive AcquireSRWLockShared
    ReleaseSRWLockExclusive ReleaseSRWLockShared TryAcquireSRWLockExclusive TryAcquireSRWLockShared
    InitializeConditionVariable SleepConditionVariableCS SleepConditionVariableSRW
    WakeConditionVariable WakeAllConditionVariable
    InitOnceInitialize InitOnceExecuteOnce InitOnceBeginInitialize InitOnceComplete
    FlsAlloc FlsFree FlsGetValue FlsSetValue        # Server 2003
)

dump=$("$objdump" -p "$exe")
status=0
bad=()

read -r major minor < <(awk '/^MajorSubsystemVersion/ {a=$2} /^MinorSubsystemVersion/ {b=$2} END {print a, b}' <<<"$dump")
if [ -z "$major" ] || [ -z "$minor" ]; then
    echo "no subsystem version in the header"
    status=1
elif [ "$major" -gt 5 ] || { [ "$major" -eq 5 ] && [ "$minor" -gt 1 ]; }; then
    echo "asks for subsystem version $major.$minor; Windows XP is 5.1"
    status=1
fi

# "DLL Name: X" starts each DLL's list; each import is "vma hint name".
imports=$(awk '
    /^[ \t]*DLL Name:/ { dll = tolower($3); next }
    dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print dll, $3; next }
    NF == 0 { dll = "" }' <<<"$dump" | sort -u)
system=$(grep -v '^msvcrt\.dll ' <<<"$imports" | awk '{print $2}' | sort -u || true)
if [ -z "$system" ]; then
    echo "found no imports from system DLLs: the import table was not read"
    exit 1
fi

for name in $(grep -Fx -f <(printf '%s\n' "${later[@]}") <<<"$system" || true); do
    echo "imports $name, which came after Windows XP"
    bad+=("$name")
done

source=$(mktemp --suffix=.cpp)
trap 'rm -f "$source"' EXIT
{
    echo '#include <windows.h>'
    echo '#include <commctrl.h>'
    echo '#include <objbase.h>'
    echo '#include <shellapi.h>'
    echo 'const void* const imported[] = {'
    for name in $system; do echo "    reinterpret_cast<const void*>(&$name),"; done
    echo '};'
} >"$source"
# Without UNICODE every name is the export itself, not a macro for it.
errors=$("$cxx" -fsyntax-only -fmax-errors=0 -D_WIN32_WINNT=0x0501 -DWINVER=0x0501 -D_WIN32_IE=0x0600 \
    "$source" 2>&1 || true)
undeclared=$(grep -oE "'[A-Za-z0-9_]+' was not declared" <<<"$errors" | cut -d"'" -f2 | sort -u || true)
for name in $undeclared; do
    echo "imports $name, which the headers do not declare for Windows XP"
    bad+=("$name")
done
if [ -z "$undeclared" ] && grep -q 'error' <<<"$errors"; then
    echo "the import list did not compile:"
    echo "$errors"
    status=1
fi

if [ ${#bad[@]} -gt 0 ]; then
    echo "imports what Windows XP lacks: $(printf '%s\n' "${bad[@]}" | sort -u | tr '\n' ' ' | sed 's/ $//')"
    status=1
fi
[ "$status" -eq 0 ] && echo "starts on Windows XP: subsystem $major.$minor, $(wc -w <<<"$system") system imports"
exit "$status"
