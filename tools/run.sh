#!/usr/bin/env bash
# Installs what is missing, builds Vantler and runs it.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: tools/run.sh [--demo] [-- ARGUMENTS FOR VANTLER...]
Installs missing Debian packages, builds Vantler in build/release and runs it with your own
settings.

  --demo      runs it against a private IMAP server (Dovecot on loopback) with a demo account
              and three messages, with settings and message files in a private folder; without
              a desktop (no DISPLAY or WAYLAND_DISPLAY) a private one is started (Xvfb, openbox
              as window manager, trayer, dunst) and stopped with the demo. Each demo starts
              fresh and everything it made is removed when it ends; your own settings are not
              touched. Needs root for Dovecot.
  --          what follows goes to vantler unchanged (Qt's own options, such as -platform xcb);
              not with --demo
  -h, --help  this text; nothing is installed, built or run

Any other argument is refused with exit code 2 before anything is installed or built.

Environment:
  CMAKE_BUILD_PARALLEL_LEVEL  jobs for the build (default: the number of CPUs)
EOF
}
. "$(dirname "$0")/common.sh"
# Only the arguments before "--" are this script's; the rest are the program's.
own=()
for arg in "$@"; do
    [ "$arg" = "--" ] && break
    own+=("$arg")
done
if wants_help "${own[@]}"; then
    usage
    exit 0
fi
demo=0
for arg in "${own[@]}"; do
    case "$arg" in
        --demo) demo=1 ;;
        *) refuse tools/run.sh "unknown argument '$arg'" usage || exit ;;
    esac
done
shift ${#own[@]}
if [ $# -gt 0 ]; then
    shift
fi
if [ "$demo" = 1 ] && [ $# -gt 0 ]; then
    refuse tools/run.sh "--demo passes no arguments to vantler" usage || exit
fi
jobs=$(build_jobs tools/run.sh) || exit 2

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/release -j"$jobs" --target vantler
program=build/release/src/vantler
if [ "$demo" = 0 ]; then
    exec "$program" "$@"
fi
exec bash tools/demo.sh "$program"
