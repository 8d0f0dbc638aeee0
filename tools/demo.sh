#!/usr/bin/env bash
# Runs the demo with a vantler already built. Without a desktop it starts a private one first,
# window manager included, so the demo's windows have title bars and can be moved and closed;
# that desktop stops with the demo.
set -euo pipefail

usage() {
    cat <<'USAGE'
Usage: tools/demo.sh PATH-TO-VANTLER
Runs the given vantler against a private IMAP server with a demo account (tools/demo.py).
Without a desktop (no DISPLAY or WAYLAND_DISPLAY) a private one is started first: Xvfb,
openbox, trayer and dunst, all stopped with the demo. tools/run.sh --demo builds the program
and runs this.

  tools/demo.sh -h, --help   this text; nothing is run
USAGE
}
. "$(dirname "$0")/common.sh"
if wants_help "$@"; then
    usage
    exit 0
fi
if [ $# -ne 1 ]; then
    usage >&2
    exit 2
fi
program=$(realpath -- "$1")
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No desktop here: starting a private one (Xvfb, openbox, trayer, dunst)."
    exec bash tests/support/desktop-session.sh --wm -- /usr/bin/python3 tools/demo.py "$program"
fi
exec /usr/bin/python3 tools/demo.py "$program"
