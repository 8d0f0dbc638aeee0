#!/usr/bin/env bash
# Builds every libFuzzer target under fuzz/ with clang, AddressSanitizer and UBSan, and runs
# each for SECONDS on a scratch copy of its seed corpus (fuzz/corpus/<target>/ never grows).
# Fails when a fuzzer finds a crash, a leak, a hang or undefined behaviour; the input that did
# it is kept under build/fuzz/artifacts/.
# Usage: tools/fuzz.sh [SECONDS]   (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-60}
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
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${targets[@]}"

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
