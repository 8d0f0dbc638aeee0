#!/usr/bin/env bash
# Installs every Debian package Vantler needs to build, run and test. Idempotent:
# does nothing when all are present; runs `apt-get update` once otherwise.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: tools/install-deps.sh
Installs the Debian packages Vantler needs to build, run and test that are not installed yet
(with apt-get, through sudo when not run as root), then stops the system Dovecot service the
packages start. Does nothing when every package is present.

  tools/install-deps.sh -h, --help   this text; nothing is installed
EOF
}
. "$(dirname "$0")/common.sh"
if wants_help "$@"; then
    usage
    exit 0
fi
if [ $# -gt 0 ]; then
    usage >&2
    exit 2
fi

packages=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev libqt6svg6 libqt6opengl6-dev
  libgl-dev libssl-dev libxcb1-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  dovecot-imapd libplist-utils
  xvfb xauth x11-utils xdotool imagemagick trayer dunst dbus dbus-x11 openbox
  pulseaudio pulseaudio-utils gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  python3 python3-dbus python3-gi python3-cryptography
  openssl curl ca-certificates procps
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

# The Debian dovecot package starts a system instance; tests run their own private
# one, so the system one is stopped to keep ports and logs quiet.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet dovecot 2>/dev/null; then
  $SUDO systemctl stop dovecot || true
fi
