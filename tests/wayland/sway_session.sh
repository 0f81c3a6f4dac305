#!/usr/bin/env bash
# A private headless Wayland desktop for tests: sway (no XWayland) with one
# 1280x720 output HEADLESS-1, PipeWire and WirePlumber, the wlr screen-cast
# portal backend and the desktop portal, all on a private session bus, all
# in a PID namespace of their own, so that nothing outlives the run. Runs
# COMMAND inside that session and exits with its status.
#
#   sway_session.sh [options] -- COMMAND [ARGS...]
#     --background PNG   wallpaper, drawn 1:1 on the 1280x720 output
#                        (default: a plain colour, #305070)
#     --no-portal        no PipeWire and no portals, and a session bus on
#                        which nothing can be started on demand
#     --fake-portal      PipeWire, but no portals, on such a bus: COMMAND
#                        starts a stand-in of its own (tests/e2e/fake_portal.py)
#     --shim LIB         LD_PRELOAD library for the portal backend (see
#                        screencopy_shim.c); needed where sway renders
#                        without a GPU
#     --desktop gnome    GNOME Shell instead of sway (see below)
#     --timeout SECONDS  the whole run, COMMAND included (default 300)
#     --artifacts DIR    COMMAND gets a writable $MOYUAN_E2E_ARTIFACTS;
#                        what it leaves there is copied to DIR
#
# sway refuses to run as root: as root the session runs as the unprivileged
# user moyuan-wl (created when missing), otherwise as the caller. COMMAND
# runs as that user too (the portal answers only callers of the session's
# own user); its environment has WAYLAND_DISPLAY, SWAYSOCK,
# DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, HOME (a fresh folder) and
# MOYUAN and every MOYUAN_* variable of the caller.
#
# With --desktop gnome the desktop is a headless GNOME Shell (Wayland only,
# one 1280x720 virtual monitor) on a private empty system bus, with its own
# screen-cast portal backend and the permission store; the shell runs a
# small extension (gnome_rig_extension.js) that lets org.gnome.Shell.Eval
# place windows, move a pointer and press keys for the tests. It starts
# with the overview hidden and animations off. Not with --no-portal,
# --fake-portal or --shim.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rig_user=moyuan-wl

# ---- inside the session (run by the second stage, as the session's user) --
if [ "${1:-}" = --inside ]; then
  shift
  conf=$1
  shift
  # shellcheck source=/dev/null
  . "$conf/settings"
  pids=()
  names=()
  log() { echo "sway_session: $*" >&2; }
  start() {  # start NAME COMMAND...: in the background, output to NAME.log
    local name=$1
    shift
    "$@" >"$conf/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
  }
  teardown() {
    local status=$?
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
      pid=${pids[i]}
      kill -TERM "$pid" 2>/dev/null || continue
      for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -KILL "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    exit "$status"
  }
  trap teardown EXIT
  trap 'exit 143' TERM INT
  waitfor() {  # waitfor WHAT SECONDS TEST...
    local what=$1 seconds=$2
    shift 2
    local i
    for ((i = 0; i < seconds * 10; i++)); do
      if "$@" >/dev/null 2>&1; then return 0; fi
      for j in "${!pids[@]}"; do
        if ! kill -0 "${pids[j]}" 2>/dev/null; then
          log "${names[j]} exited while waiting for $what; its log:"
          tail -n 30 "$conf/${names[j]}.log" >&2 || true
          return 1
        fi
      done
      sleep 0.1
    done
    log "timed out waiting for $what"
    return 1
  }
  has_owner() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
  }

  start_pipewire() {
    start pipewire pipewire
    waitfor "pipewire" 20 test -S "$XDG_RUNTIME_DIR/pipewire-0"
    start wireplumber wireplumber
    waitfor "wireplumber" 20 sh -c 'pw-cli ls Client | grep -qi wireplumber'
  }
  start_portal() {  # start_portal BACKEND-NAME COMMAND...
    local backend=$1
    shift
    start portal-backend "$@"
    waitfor "the portal backend" 20 has_owner "$backend"
    start portal /usr/libexec/xdg-desktop-portal
    waitfor "xdg-desktop-portal" 20 has_owner org.freedesktop.portal.Desktop
  }

  if [ "$desktop" = gnome ]; then
    shell_eval() {  # shell_eval JS: succeeds when the shell ran it and it gave true
      gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval "$1" | grep -q "^(true, 'true')"
    }
    # The shell wants a system bus; an empty one of the session's own.
    start system-bus dbus-daemon --nofork --config-file="$conf/system-bus.conf"
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system_bus_socket"
    waitfor "the system bus" 20 test -S "$XDG_RUNTIME_DIR/system_bus_socket"
    # The settings are in dconf before the shell reads them.
    while read -r schema key value; do
      gsettings set "$schema" "$key" "$value"
    done <"$conf/gnome.settings"
    start_pipewire
    start gnome-shell gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x720
    waitfor "gnome-shell" 40 test -S "$XDG_RUNTIME_DIR/wayland-0"
    export WAYLAND_DISPLAY=wayland-0
    waitfor "the end of the shell's start-up" 40 shell_eval '!Main.layoutManager._startingUp'
    waitfor "the overview to hide" 20 shell_eval 'Main.overview.hide(); !Main.overview.visible'
    start_portal org.freedesktop.impl.portal.desktop.gnome /usr/libexec/xdg-desktop-portal-gnome
  else
    start sway sway -c "$conf/sway.conf"
    waitfor "sway" 20 test -s "$conf/sway.env"
    # shellcheck source=/dev/null
    . "$conf/sway.env"
    export WAYLAND_DISPLAY SWAYSOCK
    waitfor "the output" 10 swaymsg -t get_outputs
    if [ "$portal" != 0 ]; then
      start_pipewire
    fi
    if [ "$portal" = 1 ]; then
      if [ -n "$shim" ]; then
        start_portal org.freedesktop.impl.portal.desktop.wlr \
          env LD_PRELOAD="$shim" /usr/libexec/xdg-desktop-portal-wlr -c "$conf/portal-wlr.conf"
      else
        start_portal org.freedesktop.impl.portal.desktop.wlr \
          /usr/libexec/xdg-desktop-portal-wlr -c "$conf/portal-wlr.conf"
      fi
    fi
    # The wallpaper is drawn by swaybg a moment after the output appears.
    waitfor "the wallpaper" 20 pgrep -x swaybg
    sleep 0.5
  fi
  status=0
  "$@" || status=$?
  exit "$status"
fi

# ---- first stage: settings, the user, the namespaces ----------------------
background=""
portal=1
shim=""
limit=300
artifacts=""
desktop=sway
while [ $# -gt 0 ]; do
  case "$1" in
    --background) background=$(realpath "$2"); shift 2 ;;
    --no-portal) portal=0; shift ;;
    --fake-portal) portal=2; shift ;;
    --shim) shim=$(realpath "$2"); shift 2 ;;
    --desktop) desktop=$2; shift 2 ;;
    --timeout) limit=$2; shift 2 ;;
    --artifacts) artifacts=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "sway_session: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: sway_session.sh [options] -- COMMAND [ARGS...]" >&2; exit 2; }
case "$desktop" in
  sway) tools=(sway swaybg swaymsg) ;;
  gnome)
    tools=(gnome-shell /usr/libexec/xdg-desktop-portal-gnome dbus-daemon gsettings)
    if [ "$portal" != 1 ] || [ -n "$shim" ]; then
      echo "sway_session: --desktop gnome runs with the real portal only" >&2
      exit 2
    fi
    ;;
  *) echo "sway_session: unknown desktop $desktop" >&2; exit 2 ;;
esac
for tool in "${tools[@]}" pipewire wireplumber pw-cli gdbus dbus-run-session unshare setpriv; do
  command -v "$tool" >/dev/null || { echo "sway_session: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

if [ "$(id -u)" = 0 ]; then
  if ! id -u "$rig_user" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
      "$rig_user" 2>/dev/null || id -u "$rig_user" >/dev/null
  fi
  uid=$(id -u "$rig_user")
  gid=$(id -g "$rig_user")
else
  uid=$(id -u)
  gid=$(id -g)
fi

# Short path: the runtime folder holds sockets (at most 107 bytes a path).
work=$(mktemp -d /tmp/moyuan-wl.XXXXXX)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
conf=$work/conf
mkdir -p "$conf" "$work/run" "$work/home" "$work/artifacts"
chmod 0700 "$work/run"
chmod 0755 "$work"

if [ -n "$background" ]; then
  cp "$background" "$conf/background.png"
  bg="bg $conf/background.png fill"
else
  bg="bg #305070 solid_color"
fi
cat >"$conf/sway.conf" <<EOF
xwayland disable
output HEADLESS-1 mode 1280x720@60Hz position 0 0 $bg
default_border none
default_floating_border none
focus_follows_mouse no
for_window [app_id="moyuan-test-window"] floating enable
exec sh -c 'printf "WAYLAND_DISPLAY=%s\nSWAYSOCK=%s\n" "\$WAYLAND_DISPLAY" "\$SWAYSOCK" > "$conf/sway.env.tmp" && mv "$conf/sway.env.tmp" "$conf/sway.env"'
EOF
cat >"$conf/portal-wlr.conf" <<EOF
[screencast]
output_name=HEADLESS-1
chooser_type=none
max_fps=30
EOF
# A bus of the session's own that starts nothing and lets anyone in:
# bus_config TYPE ADDRESS FILE.
bus_config() {
  cat >"$3" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$1</type>
  <listen>$2</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
}
if [ "$desktop" = gnome ]; then
  bus_config system "unix:path=$work/run/system_bus_socket" "$conf/system-bus.conf"
  extension=$work/home/.local/share/gnome-shell/extensions/moyuan-rig@moyuan.test
  mkdir -p "$extension"
  cp "$here/gnome_rig_extension.js" "$extension/extension.js"
  cat >"$extension/metadata.json" <<EOF
{"uuid": "moyuan-rig@moyuan.test", "name": "moyuan test rig", "description": "Eval for the tests",
 "shell-version": ["43"]}
EOF
  if [ -n "$background" ]; then
    picture="'file://$conf/background.png'"
  else
    picture="''"
  fi
  cat >"$conf/gnome.settings" <<EOF
org.gnome.shell enabled-extensions ['moyuan-rig@moyuan.test']
org.gnome.shell welcome-dialog-last-shown-version '999'
org.gnome.desktop.interface enable-animations false
org.gnome.desktop.session idle-delay uint32 0
org.gnome.desktop.screensaver lock-enabled false
org.gnome.desktop.background picture-uri $picture
org.gnome.desktop.background picture-uri-dark $picture
org.gnome.desktop.background picture-options 'centered'
org.gnome.desktop.background color-shading-type 'solid'
org.gnome.desktop.background primary-color '#305070'
EOF
fi
# With the real portal the standard session bus: the desktop portal starts
# helpers of its own on demand (the permission store). With --no-portal or
# --fake-portal, a bus that starts nothing, so that no real portal can appear.
if [ "$portal" = 1 ]; then
  session_bus=/usr/share/dbus-1/session.conf
else
  session_bus=$conf/bus.conf
  bus_config session "unix:dir=$work/run" "$session_bus"
fi
printf 'portal=%s\nshim=%q\ndesktop=%s\n' "$portal" "$shim" "$desktop" >"$conf/settings"
chown -R "$uid:$gid" "$work"

envs=(HOME="$work/home" USER="$rig_user" LOGNAME="$rig_user" PATH=/usr/local/bin:/usr/bin:/bin
      LANG=zh_CN.UTF-8 XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
      XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP="$([ "$desktop" = gnome ] && echo GNOME || echo sway)"
      WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
      MOYUAN_E2E_ARTIFACTS="$work/artifacts")
[ "$(id -u)" = 0 ] || envs[1]="USER=$(id -un)"
while IFS='=' read -r name value; do
  [ "$name" = MOYUAN_E2E_ARTIFACTS ] && continue
  envs+=("$name=$value")
done < <(env | grep -E '^MOYUAN(_[A-Z0-9_]*)?=' || true)

if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --)
  namespaces=(unshare --pid --fork --kill-child --mount-proc)
else
  as_user=()
  namespaces=(unshare --user --map-current-user --pid --fork --kill-child --mount-proc)
fi
status=0
timeout --kill-after=10 "$limit" "${namespaces[@]}" "${as_user[@]}" env -i "${envs[@]}" \
  dbus-run-session --config-file="$session_bus" -- bash "$here/sway_session.sh" --inside "$conf" "$@" \
  || status=$?
[ "$status" = 124 ] && echo "sway_session: the run took longer than $limit seconds" >&2
if [ -n "$artifacts" ] && [ -n "$(ls -A "$work/artifacts")" ]; then
  mkdir -p "$artifacts"
  cp -r "$work/artifacts/." "$artifacts/"
fi
if [ "$status" != 0 ]; then
  for f in "$conf"/*.log; do
    [ -s "$f" ] || continue
    echo "---- $(basename "$f")" >&2
    tail -n 15 "$f" >&2
  done
fi
exit "$status"
