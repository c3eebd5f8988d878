#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Velmora needs to build, run and test. Skips what is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libssl-dev libarchive-dev qt6-base-dev qt6-svg-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    arj unace zip python3 xvfb xauth
    desktop-file-utils appstream
    libhivex-dev libhivex-bin
    libcurl4-openssl-dev minisign tinyproxy openssl
    strace sshfs openssh-sftp-server
    qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
    libsystemd-dev dbus-daemon dbus-bin xdg-user-dirs
    man-db systemd
)
if [ "${1:-}" = "--with-fuzz" ]; then packages+=(clang); fi
# Wine runs the end-to-end tests where Wine is the other side. It is not there for every
# architecture: without it those tests skip and say why.
optional=(wine64 wine)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_optional=()
for p in "${optional[@]}"; do installed "$p" || missing_optional+=("$p"); done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo="sudo"
    elif [ ${#missing[@]} -gt 0 ]; then
        echo "velmora: these packages are missing and you are not root (no sudo): ${missing[*]}" >&2
        exit 1
    else
        echo "velmora: ${missing_optional[*]} missing and you are not root: the Wine tests will skip" >&2
        exit 0
    fi
fi
$sudo apt-get update -q || true
if [ ${#missing[@]} -gt 0 ]; then
    echo "velmora: installing ${missing[*]}"
    if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"; then
        echo "velmora: could not install: ${missing[*]} (see apt-get's message above)" >&2
        exit 1
    fi
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
    echo "velmora: installing ${missing_optional[*]}"
    if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
        "${missing_optional[@]}"; then
        echo "velmora: could not install ${missing_optional[*]}: the Wine tests will skip" >&2
    fi
fi
