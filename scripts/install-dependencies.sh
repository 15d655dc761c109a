#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Brindlo need, when any is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtk-4-dev libwebkitgtk-6.0-dev libplist-dev libxml2-dev libx11-dev librsvg2-common
  libgtest-dev libgmock-dev
  shared-mime-info media-types
  xvfb xauth xdotool imagemagick
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
