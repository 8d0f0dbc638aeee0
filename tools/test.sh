#!/usr/bin/env bash
# Installs what is missing, builds Vantler with AddressSanitizer and UBSan, and runs every
# test (unit, dovecot, gui), then runs each fuzzer for a short bounded time.
# Usage: tools/test.sh [ctest arguments...]   e.g. tools/test.sh -L unit
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/install-deps.sh

build=${VANTLER_BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTLER_SANITIZE=ON
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@")

if [ $# -eq 0 ] && [ -f fuzz/CMakeLists.txt ]; then
    bash tools/fuzz.sh "${VANTLER_FUZZ_SECONDS:-20}"
fi
