#!/bin/sh
# Installs the Debian packages Quorlith needs to build and test, when missing.
set -eu

packages="build-essential cmake pkg-config libgmp-dev libgd-dev libgtest-dev
libgtk-3-dev xvfb xauth fonts-dejavu-core"

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing:$missing"
$sudo apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
