#!/bin/bash
# The module exports exactly the seven entry points and nothing else.
set -euo pipefail
module="$1"
actual=$(nm -D --defined-only "$module" | awk '{print $3}' | sort)
expected=$(printf '%s\n' ACFCanUnloadNow ACFGetClassFactory ACFGetSDKVersion ACFRegisterComponent ACFRegisterPlugin ACFShutdown ACFStartup | sort)
if [ "$actual" != "$expected" ]; then
    echo "exported symbols differ from the seven entry points:"
    diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi
echo "seven entry points exported"
