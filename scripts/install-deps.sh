#!/usr/bin/env bash
# Installs the Debian packages Velmora needs to build, run and test. Skips what is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libssl-dev libarchive-dev qt6-base-dev qt6-svg-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    arj unace zip python3 xvfb xauth
)
if [ "${1:-}" = "--with-fuzz" ]; then packages+=(clang); fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo="sudo"
    else
        echo "velmora: these packages are missing and you are not root (no sudo): ${missing[*]}" >&2
        exit 1
    fi
fi
echo "velmora: installing ${missing[*]}"
if ! { $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"; }; then
    echo "velmora: could not install: ${missing[*]} (see apt-get's message above)" >&2
    exit 1
fi
