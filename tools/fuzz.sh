#!/usr/bin/env bash
# Builds every libFuzzer target under fuzz/ with clang, AddressSanitizer and UBSan, and runs
# each for SECONDS on a scratch copy of its seed corpus (fuzz/corpus/<target>/ never grows).
# Fails when a fuzzer finds a crash, a leak, a hang or undefined behaviour; the input that did
# it is kept under build/fuzz/artifacts/.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: tools/fuzz.sh [SECONDS]
Builds every fuzzer under fuzz/ with clang, AddressSanitizer and UBSan in build/fuzz and runs
each for SECONDS (a whole number from 1 to 999999, default 60) on a scratch copy of its seed
corpus. Fails when a fuzzer finds a crash, a leak, a hang or undefined behaviour; the input
that did it is kept under build/fuzz/artifacts/.

  tools/fuzz.sh -h, --help   this text; nothing is built or run

Environment:
  CMAKE_BUILD_PARALLEL_LEVEL  jobs for the build (default: the number of CPUs)
  VANTLER_FUZZ_BUILD_DIR      build folder (default: build/fuzz)
EOF
}
. "$(dirname "$0")/common.sh"
if wants_help "$@"; then
    usage
    exit 0
fi
if [ $# -gt 1 ] || [[ "${1:-}" == -* ]]; then
    usage >&2
    exit 2
fi
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[1-9][0-9]{0,5}$ ]]; then
    refuse tools/fuzz.sh "SECONDS must be a whole number from 1 to 999999, not '$seconds'" usage || exit
fi
jobs=$(build_jobs tools/fuzz.sh) || exit 2

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=${VANTLER_FUZZ_BUILD_DIR:-build/fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTLER_FUZZ=ON -DBUILD_TESTING=OFF -DVANTLER_BENCH=OFF >/dev/null

targets=()
for source in fuzz/*.cpp; do
    [ -e "$source" ] || continue
    targets+=("$(basename "$source" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz: no targets under fuzz/"
    exit 0
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
    scratch=$(mktemp -d)
    if [ -d "fuzz/corpus/$target" ]; then
        cp -r "fuzz/corpus/$target/." "$scratch/"
    fi
    echo "fuzz: $target for ${seconds}s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$scratch" \
        >"$build/artifacts/$target.log" 2>&1; then
        echo "fuzz: $target FAILED; see $build/artifacts/$target.log"
        tail -n 40 "$build/artifacts/$target.log"
        status=1
    else
        grep -E '^stat::number_of_executed_units' "$build/artifacts/$target.log" | sed "s/^/fuzz: $target /" || true
    fi
    rm -rf "$scratch"
done
exit $status
