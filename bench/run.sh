#!/usr/bin/env bash
# Listing benchmark: the kit (imap-list) against the floor (a bare socket, no parsing) and
# against Python's imaplib, on a private Dovecot. Prints one table of medians.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: bench/run.sh [--micro] [--check] [--hostile] [--store] [--heap] [--sizes 1000,10000,100000] [--reps 5] [--record FILE] [--keep]
Listing benchmark: the kit (imap-list) against the floor (a bare socket, no parsing) and
against Python's imaplib, on a private Dovecot seeded with mailboxes of 1,000, 10,000 and
100,000 messages. Prints one table of medians. Takes a few minutes; needs root for Dovecot.
Installs missing Debian packages and builds in build/bench (Release) first.

  --micro   also record the largest listing and run the micro-benchmarks on it
  --check   instead: one whole check of the real mail window against imap-list, the account
            submenu opened on both tray kinds and 1,000 accounts at once, and the listing in the
            clear and over STARTTLS against imaplib (check_bench.py, starttls_listing.py; on the
            test desktop, tests/support/desktop-session.sh --sni, when Xvfb is there), then the
            settings store's load and save of a 5 MB file and of 20,000 accounts, and last the
            live heap over thousands of checks (as --heap)
            (--accounts N and --tls-reps N are passed on to it)
  --hostile instead: imap-list's peak memory against a scripted server sending large data
            (hostile_bench.py; no Dovecot, no root; --imap-list FILE is passed on to it)
  --store   only the settings store's table (no Dovecot, no root)
  --heap    only the live heap's growth per 1,000 checks of 30 accounts whose mailboxes keep
            changing (bench_heap; no Dovecot, no root): offscreen and, at the same time, on
            the test desktop with each tray kind (a status-notifier watcher, an XEmbed tray)
            when Xvfb is there. Goal: below 20 KB per 1,000 checks on each; takes a few minutes
  -h, --help  this text; nothing is installed, built or run

Environment:
  VANTLER_BENCH_BUILD_DIR  build folder (default: build/bench)
  VANTLER_BENCH_JOBS       jobs for the build (default: 4)
EOF
}
. "$(dirname "$0")/../tools/common.sh"
if wants_help "$@"; then
    usage
    exit 0
fi

micro=0
check=0
hostile=0
store=0
heap=0
args=()
# Options of the benchmark scripts are checked here, before anything is installed or built.
while [ $# -gt 0 ]; do
    case "$1" in
        --micro) micro=1 ;;
        --check) check=1 ;;
        --hostile) hostile=1 ;;
        --store) store=1 ;;
        --heap) heap=1 ;;
        --keep) args+=("$1") ;;
        --sizes=?* | --reps=?* | --record=?* | --accounts=?* | --tls-reps=?* | --imap-list=?*) args+=("$1") ;;
        --sizes | --reps | --record | --accounts | --tls-reps | --imap-list)
            if [ $# -lt 2 ]; then
                echo "bench/run.sh: $1 needs a value" >&2
                usage >&2
                exit 2
            fi
            args+=("$1" "$2")
            shift
            ;;
        *)
            echo "bench/run.sh: unknown argument '$1'" >&2
            usage >&2
            exit 2
            ;;
    esac
    shift
done

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/install-deps.sh

build=${VANTLER_BENCH_BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTLER_SANITIZE=OFF -DVANTLER_FUZZ=OFF \
    -DVANTLER_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
targets=(bench_floor bench_measure)
known=$(cmake --build "$build" --target help)
for t in imap-list vantler_micro_bench bench_check bench_store bench_heap; do
    if grep -q "^$t\b" <<<"$known"; then targets+=("$t"); fi
done
cmake --build "$build" -j"${VANTLER_BENCH_JOBS:-4}" --target "${targets[@]}"

# The live heap of bench_heap offscreen and under each tray kind; fails when a goal is missed.
# The three runs go at once (each keeps one core busy for a few minutes) and print in order.
run_heap() {
    [ -x "$build/bench/bench_heap" ] || return 0
    local out status=0 i
    out=$(mktemp -d "${TMPDIR:-/tmp}/vantler-heap.XXXXXX")
    local labels=("offscreen")
    QT_QPA_PLATFORM=offscreen "$build/bench/bench_heap" >"$out/0" 2>"$out/0.err" &
    local pids=($!)
    if command -v Xvfb >/dev/null; then
        labels+=("status-notifier tray" "XEmbed tray")
        bash tests/support/desktop-session.sh --sni --no-tray --no-notifications --no-sound -- \
            "$build/bench/bench_heap" >"$out/1" 2>"$out/1.err" &
        pids+=($!)
        bash tests/support/desktop-session.sh --no-notifications --no-sound -- \
            "$build/bench/bench_heap" >"$out/2" 2>"$out/2.err" &
        pids+=($!)
    fi
    echo "Live heap over thousands of checks (glibc in-use bytes, growth per 1,000 checks):"
    for i in "${!pids[@]}"; do
        wait "${pids[i]}" || status=1
        sed "s/^/  ${labels[i]}: /" "$out/$i"
        # A run that ended before its figure (no desktop, no tray, a crash) says why.
        if ! grep -q '^goal:' "$out/$i"; then
            echo "  ${labels[i]}: ended without a figure; its last messages:"
            tail -n 5 "$out/$i.err" | sed 's/^/    /'
        fi
    done
    rm -rf "$out"
    return $status
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "$heap" = 1 ]; then
    run_heap
elif [ "$hostile" = 1 ]; then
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
    echo
    run_heap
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
