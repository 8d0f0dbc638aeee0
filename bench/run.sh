#!/usr/bin/env bash
# Listing benchmark: the kit (imap-list) against the floor (a bare socket, no parsing) and
# against Python's imaplib, on a private Dovecot seeded with mailboxes of 1,000, 10,000 and
# 100,000 messages. Prints one table of medians. Takes a few minutes; needs root for Dovecot.
#
# Usage: bench/run.sh [--micro] [--check] [--hostile] [--store] [--sizes 1000,10000,100000] [--reps 5] [--record FILE] [--keep]
#   --micro   also record the largest listing and run the micro-benchmarks on it
#   --check   instead: one whole check of the real mail window against imap-list, the account
#             submenu opened on both tray kinds and 1,000 accounts at once, and the listing in the
#             clear and over STARTTLS against imaplib (check_bench.py, starttls_listing.py; on the
#             test desktop, tests/support/desktop-session.sh --sni, when Xvfb is there), then the
#             settings store's load and save of a 5 MB file and of 20,000 accounts
#   --hostile instead: imap-list's peak memory against a scripted server sending large data
#             (hostile_bench.py; no Dovecot, no root)
#   --store   only the settings store's table (no Dovecot, no root)
# VANTLER_BENCH_BUILD_DIR chooses the build directory (default build/bench, Release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

micro=0
check=0
hostile=0
store=0
args=()
for a in "$@"; do
    if [ "$a" = "--micro" ]; then micro=1; elif [ "$a" = "--check" ]; then check=1
    elif [ "$a" = "--hostile" ]; then hostile=1
    elif [ "$a" = "--store" ]; then store=1; else args+=("$a"); fi
done

bash tools/install-deps.sh

build=${VANTLER_BENCH_BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTLER_SANITIZE=OFF -DVANTLER_FUZZ=OFF \
    -DVANTLER_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
targets=(bench_floor bench_measure)
known=$(cmake --build "$build" --target help)
for t in imap-list vantler_micro_bench bench_check bench_store; do
    if grep -q "^$t\b" <<<"$known"; then targets+=("$t"); fi
done
cmake --build "$build" -j"${VANTLER_BENCH_JOBS:-4}" --target "${targets[@]}"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "$hostile" = 1 ]; then
    python3 bench/hostile_bench.py --bin-dir "$build" "${args[@]}"
elif [ "$store" = 1 ]; then
    "$build/bench/bench_store"
elif [ "$check" = 1 ]; then
    desktop=()
    if command -v Xvfb >/dev/null; then
        desktop=(bash tests/support/desktop-session.sh --sni --no-notifications --no-sound --no-tray --)
    fi
    $SUDO "${desktop[@]}" python3 bench/check_bench.py --bin-dir "$build" "${args[@]}"
    if [ -x "$build/bench/bench_store" ]; then
        echo
        "$build/bench/bench_store"
    fi
elif [ "$micro" = 1 ]; then
    recording="$root/$build/listing-recorded.txt"
    $SUDO python3 bench/listing_bench.py --bin-dir "$build" --record "$recording" "${args[@]}"
    if [ -x "$build/bench/vantler_micro_bench" ]; then
        echo
        VANTLER_BENCH_LISTING="$recording" "$build/bench/vantler_micro_bench"
    fi
else
    $SUDO python3 bench/listing_bench.py --bin-dir "$build" "${args[@]}"
fi
