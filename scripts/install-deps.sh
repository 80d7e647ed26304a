#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Keepsake need.
# Idempotent: refreshes the package index only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build make pkg-config git
  # platform layer
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins libqt6svg6
  libsqlite3-dev sqlite3 libicu-dev
  libavformat-dev libavcodec-dev libavutil-dev ffmpeg
  nlohmann-json3-dev libexpected-dev libcpp-httplib-dev libssl-dev
  fonts-inter fonts-noto-color-emoji
  # desktop integration: opening links, handlers of schemes, the session bus
  xdg-utils dbus dbus-x11
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth iproute2 util-linux curl time python3
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
