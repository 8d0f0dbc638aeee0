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

An option other than these, or a path that is not an executable file, is refused with exit
code 2 before anything starts.
USAGE
}
. "$(dirname "$0")/common.sh"
if wants_help "$@"; then
    usage
    exit 0
fi
# Refused before anything starts: no desktop, server or banner for a run that cannot work.
if [ $# -ne 1 ]; then
    refuse tools/demo.sh "one argument, the path of a vantler program, is needed" usage || exit
fi
if [[ "$1" == -* ]]; then
    refuse tools/demo.sh "unknown option '$1'" usage || exit
fi
if [ ! -f "$1" ] || [ ! -x "$1" ]; then
    refuse tools/demo.sh "'$1' is not a program (no executable file there)" usage || exit
fi
program=$(realpath -- "$1")
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No desktop here: starting a private one (Xvfb, openbox, trayer, dunst)."
    exec bash tests/support/desktop-session.sh --wm -- /usr/bin/python3 tools/demo.py "$program"
fi
exec /usr/bin/python3 tools/demo.py "$program"
