#!/usr/bin/env bash
# Runs one command on a private desktop and stops everything it started afterwards:
# Xvfb on a free display, a private session bus (no service activation), dunst as the
# notification server, trayer as the tray host and PulseAudio with a null sink.
#
# Usage: desktop-session.sh [--no-notifications] [--no-tray] [--no-sound] [--sni] [--wm] -- COMMAND [ARGS...]
#   --sni   also runs a status-notifier watcher on the bus, so Qt exports its tray icon and
#           menu over D-Bus (menus readable with com.canonical.dbusmenu GetLayout/Event).
#   --wm    also runs a window manager (openbox): windows get frames and title bars, as on a
#           user's desktop. A test can start one itself with DesktopSession::StartWindowManager.
#
# The command sees DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, PULSE_SERVER and
# QT_QPA_PLATFORM=xcb, plus VANTLER_DESKTOP_DIR (the private folder) and the pids of the
# parts a test may stop and start again: VANTLER_DUNST_PID, VANTLER_TRAYER_PID, VANTLER_WM_PID.
# Its exit code is the script's.
set -u
notifications=1 tray=1 sound=1 sni=0 wm=0
while [ $# -gt 0 ]; do
    case "$1" in
        --no-notifications) notifications=0 ;;
        --no-tray) tray=0 ;;
        --no-sound) sound=0 ;;
        --sni) sni=1 ;;
        --wm) wm=1 ;;
        --) shift; break ;;
        *) break ;;
    esac
    shift
done
[ $# -gt 0 ] || { echo "usage: $0 [options] -- command [args...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

dir=$(mktemp -d "${TMPDIR:-/tmp}/vantler-desktop.XXXXXX")
chmod 700 "$dir"
pids=()
cleanup() {
    local p
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
    for p in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$p" 2>/dev/null
    done
    # Parts that a test stopped and started again itself.
    if [ -f "$dir/restarted-pids" ]; then
        while read -r p; do kill -9 "$p" 2>/dev/null; done <"$dir/restarted-pids"
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

has_owner() { # a bus name
    dbus-send --session --dest=org.freedesktop.DBus --type=method_call --print-reply / \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}
wait_for() { # seconds, command...
    local n=$(( $1 * 10 )); shift
    for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}

# X server on a display it picks itself.
exec 9>"$dir/display"
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 test -s "$dir/display" || { echo "desktop-session: Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
exec 9>&-
export DISPLAY=":$(head -n1 "$dir/display")"
wait_for 10 xdpyinfo || { echo "desktop-session: display $DISPLAY does not answer" >&2; exit 1; }

# Private session bus without service directories: nothing is activated behind a test's back.
cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/bus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
wait_for 10 dbus-send --session --dest=org.freedesktop.DBus --type=method_call --print-reply / org.freedesktop.DBus.GetId ||
    { echo "desktop-session: the session bus did not start" >&2; exit 1; }

export XDG_RUNTIME_DIR="$dir/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export VANTLER_DESKTOP_DIR="$dir"
export QT_QPA_PLATFORM=xcb

if [ "$wm" = 1 ]; then
    openbox --sm-disable >"$dir/wm.log" 2>&1 &
    pids+=($!)
    export VANTLER_WM_PID=$!
    # A window manager that follows the desktop standards names itself on the root window.
    wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        { echo "desktop-session: the window manager did not start" >&2; cat "$dir/wm.log" >&2; exit 1; }
fi

if [ "$notifications" = 1 ]; then
    cat >"$dir/dunstrc" <<'CONF'
[global]
    monitor = 0
    follow = none
    font = Monospace 8
    markup = full
    format = "<b>%s</b>\n%b"
    show_indicators = no
    idle_threshold = 0
[urgency_low]
    timeout = 10
[urgency_normal]
    timeout = 10
[urgency_critical]
    timeout = 0
CONF
    dunst -config "$dir/dunstrc" >"$dir/dunst.log" 2>&1 &
    pids+=($!)
    export VANTLER_DUNST_PID=$!
    wait_for 10 has_owner org.freedesktop.Notifications ||
        { echo "desktop-session: dunst did not take the notification name" >&2; cat "$dir/dunst.log" >&2; exit 1; }
fi

if [ "$sni" = 1 ]; then
    /usr/bin/python3 "$here/status-notifier-watcher.py" >"$dir/watcher.log" 2>&1 &
    pids+=($!)
    wait_for 10 has_owner org.kde.StatusNotifierWatcher ||
        { echo "desktop-session: the status-notifier watcher did not start" >&2; cat "$dir/watcher.log" >&2; exit 1; }
fi

if [ "$tray" = 1 ]; then
    trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
        --transparent false --tint 0x303030 >"$dir/trayer.log" 2>&1 &
    pids+=($!)
    export VANTLER_TRAYER_PID=$!
    # trayer maps its panel once it holds the tray selection.
    wait_for 10 xdotool search --name '^panel$' ||
        { echo "desktop-session: trayer did not start" >&2; cat "$dir/trayer.log" >&2; exit 1; }
fi

if [ "$sound" = 1 ] && command -v pulseaudio >/dev/null; then
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no --system=no \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse-native" \
        -L "module-null-sink sink_name=nullsink" >"$dir/pulse.log" 2>&1 &
    pids+=($!)
    export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse-native"
    wait_for 10 pactl info || echo "desktop-session: PulseAudio did not start; sounds stay silent" >&2
fi

# The command runs in the background so that a signal to this script reaches it at once (bash
# would run its traps only after a foreground command ends); it is told to stop and waited for.
"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' INT TERM
rc=0
wait "$child" || rc=$?
while kill -0 "$child" 2>/dev/null; do
    rc=0
    wait "$child" || rc=$?
done
trap - INT TERM
exit $rc
