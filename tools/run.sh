#!/usr/bin/env bash
# Installs what is missing, builds Vantler and runs it.
# Usage: tools/run.sh [--demo]
#   --demo  also starts a private IMAP server with a demo account and a settings file pointing
#           at it; without a desktop (no DISPLAY or WAYLAND_DISPLAY) a private one (Xvfb, tray
#           host, notification server) is started. Everything started is stopped at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
demo=0
if [ "${1:-}" = "--demo" ]; then
    demo=1
    shift
fi
bash tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/release -j"$(nproc)" --target vantler
program=build/release/src/vantler
if [ "$demo" = 0 ]; then
    exec "$program" "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No desktop here: starting a private one (Xvfb, trayer, dunst)."
    exec bash tests/support/desktop-session.sh -- /usr/bin/python3 tools/demo.py "$program"
fi
exec /usr/bin/python3 tools/demo.py "$program"
