#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Sentor needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  xvfb x11-utils xauth fonts-nanum
  procps time
  libsystemd-dev libdw-dev systemd lintian dpkg-dev file prometheus
  prometheus-alertmanager python3  # the alert chain: Sentor's file to a receiver, on the loopback
  debootstrap systemd-container  # tests/package/real-systemd.sh: a Debian root booted under systemd
  clang libclang-rt-14-dev
  chromium imagemagick  # the HTML report rendered in a real browser, its screenshot measured
)
if [ "${SENTOR_WINDOWS:-1}" = "1" ]; then
  packages+=(mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 msitools wixl zip)
  packages+=(x11-apps imagemagick)  # xwd and convert: screenshots of the Win32 window under Xvfb
fi

$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
echo "setup: packages installed"
