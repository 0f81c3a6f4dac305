#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running, testing and
# benchmarking Moyuan need. Asks apt only for what is missing.
set -euo pipefail

packages=(
  # build (qt6-tools-dev and qt6-l10n-tools: lrelease and lupdate for the translation)
  cmake ninja-build g++ pkg-config
  libjpeg-dev libpng-dev zlib1g-dev libjpeg-turbo-progs
  qt6-base-dev qt6-tools-dev qt6-l10n-tools libxcb1-dev libxcb-shm0-dev libxcb-keysyms1-dev libxcb-xfixes0-dev libxcb-randr0-dev libxcb-xinput-dev
  fonts-wqy-zenhei
  # the recorder: a Song-style CJK face for "宋体", Qt's own dialog texts in Chinese
  fonts-noto-cjk qt6-translations-l10n
  # tests and benchmarks (locales: localedef makes the zh_CN locale the window tests run in)
  libgtest-dev libgmock-dev libbenchmark-dev
  libgif-dev gifsicle imagemagick python3-pil ffmpeg time
  locales xvfb xauth xdotool xclip x11-utils x11-xserver-utils libxtst-dev libx11-dev dbus-daemon python3-dbus python3-gi
  clang libclang-rt-14-dev clang-tidy
  # Wayland: capture through the portal (build), and the headless sway session of the tests
  libpipewire-0.3-dev qt6-wayland libwayland-dev qt6-base-private-dev
  sway swaybg xdg-desktop-portal xdg-desktop-portal-wlr pipewire wireplumber dbus libglib2.0-bin
  grim wtype procps util-linux
  # the headless GNOME Shell session of the tests, with its screen-cast portal backend
  gnome-shell xdg-desktop-portal-gnome
  # the Debian package and its checks
  dpkg-dev desktop-file-utils bash-completion groff-base python3-debian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing: ${missing[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
