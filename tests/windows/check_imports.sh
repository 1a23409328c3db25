#!/usr/bin/env bash
# Each given Windows binary is a PE32+ x86-64 image that imports only DLLs every Windows system
# has: the C, C++ and threads runtimes and the libraries are linked in, nothing ships beside it.
set -uo pipefail
system_dlls='^(advapi32|comctl32|comdlg32|crypt32|dwmapi|dxgi|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|opengl32|rpcrt4|setupapi|shell32|shlwapi|user32|uuid|version|winhttp|wininet|winmm|ws2_32|wsock32|api-ms-win-[a-z0-9-]+)\.dll$'
failures=0
for binary in "$@"; do
    if ! file -b "$binary" | grep -q '^PE32+ executable (.*) x86-64'; then
        echo "FAIL: $binary is not a PE32+ x86-64 image: $(file -b "$binary")"
        failures=$((failures + 1))
        continue
    fi
    mapfile -t dlls < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
    for dll in "${dlls[@]}"; do
        if ! [[ $dll =~ $system_dlls ]]; then
            echo "FAIL: $binary imports $dll, which Windows does not have"
            failures=$((failures + 1))
        fi
    done
    echo "$(basename "$binary"): ${dlls[*]}"
done
exit $((failures > 0))
