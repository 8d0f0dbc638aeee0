#!/usr/bin/env bash
# Installs what is missing, builds Vantler with AddressSanitizer and UBSan, and runs every
# test (unit, dovecot, gui), then runs each fuzzer for a short bounded time.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: tools/test.sh [ctest arguments...]
Installs missing Debian packages, builds Vantler with AddressSanitizer and UBSan in build/test,
runs the tests and, when given no arguments, runs each fuzzer for a short time.

  tools/test.sh              every test, then the fuzzers
  tools/test.sh -L unit      one group: unit, dovecot, gui or e2e (no fuzzers)
  tools/test.sh -R Plist     the tests whose names match
  tools/test.sh -h, --help   this text; nothing is installed, built or run

The ctest options taken and passed on: -R, -E, -L, -LE, -I, --timeout, --repeat (each with a
value; the long forms --tests-regex, --exclude-regex, --label-regex, --label-exclude and
--tests-information too), -j N, --output-on-failure, --stop-on-failure, -V, -VV, -N, -Q,
--rerun-failed, --schedule-random, --progress, -U. Any other argument is refused with exit
code 2 before anything is installed or built (ctest itself would pass over an option it does
not know and run every test).

Environment:
  CMAKE_BUILD_PARALLEL_LEVEL  jobs for the build and for ctest -j (default: the number of CPUs)
  VANTLER_BUILD_DIR           build folder (default: build/test)
  VANTLER_FUZZ_SECONDS        seconds per fuzzer (default: 20)
EOF
}
. "$(dirname "$0")/common.sh"
if wants_help "$@"; then
    usage
    exit 0
fi

# Returns 2, with the usage, when an argument is none of the ctest options this script passes on.
check_ctest_arguments() {
    while [ $# -gt 0 ]; do
        case "$1" in
            -R | --tests-regex | -E | --exclude-regex | -L | --label-regex | -LE | --label-exclude | \
                -I | --tests-information | --timeout | --repeat)
                if [ $# -lt 2 ]; then
                    refuse tools/test.sh "'$1' needs a value" usage
                    return
                fi
                shift
                ;;
            -j | --parallel)
                if [[ "${2:-}" =~ ^[0-9]+$ ]]; then
                    shift
                fi
                ;;
            -j[0-9]*)
                if ! [[ "$1" =~ ^-j[0-9]+$ ]]; then
                    refuse tools/test.sh "unknown argument '$1'" usage
                    return
                fi
                ;;
            --output-on-failure | --stop-on-failure | -V | --verbose | -VV | --extra-verbose | \
                -N | --show-only | -Q | --quiet | --rerun-failed | --schedule-random | --progress | \
                -U | --union) ;;
            *)
                refuse tools/test.sh "unknown argument '$1'" usage
                return
                ;;
        esac
        shift
    done
}
check_ctest_arguments "$@" || exit
jobs=$(build_jobs tools/test.sh) || exit 2

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/install-deps.sh

build=${VANTLER_BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTLER_SANITIZE=ON
cmake --build "$build" -j"$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

(cd "$build" && ctest --output-on-failure -j"$jobs" "$@")

if [ $# -eq 0 ] && [ -f fuzz/CMakeLists.txt ]; then
    bash tools/fuzz.sh "${VANTLER_FUZZ_SECONDS:-20}"
fi
