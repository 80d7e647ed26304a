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
  libavformat-dev libavcodec-dev libavutil-dev ffmpeg libjpeg62-turbo-dev libpng-dev zlib1g-dev
  nlohmann-json3-dev libexpected-dev libcpp-httplib-dev libssl-dev
  fonts-inter fonts-noto-color-emoji
  # desktop integration: opening links, handlers of schemes, the session bus
  xdg-utils dbus dbus-x11
  # a machine without a display: a virtual X display served over VNC on loopback only
  qt6-qpa-plugins tigervnc-standalone-server tigervnc-tools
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

# Without root and without sudo this script cannot install; it says what to run instead.
tell_root() {
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  su -c 'apt-get update && apt-get install -y --no-install-recommends ${missing[*]}'" >&2
  exit 1
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || tell_root
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
if ! "${as_root[@]}" apt-get update -qq ||
  ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  # As root, apt-get has said why; through sudo, the user may not be allowed.
  [ ${#as_root[@]} -eq 0 ] && exit 1
  tell_root
fi
