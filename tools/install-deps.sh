#!/usr/bin/env bash
# Installs everything the build and the tests need from Debian 12's package archive.
# Idempotent: does nothing when every package is already installed (pass --force to refresh).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git patch
    juce-modules-source
    nlohmann-json3-dev libeigen3-dev libxsimd-dev libexpat1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libcurl4-gnutls-dev
    xvfb xauth libxtst-dev
    valgrind
    python3
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 && "${1:-}" != "--force" ]]; then
    exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=sudo
else
    sudo_cmd=
fi

export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update
$sudo_cmd apt-get install -y --no-install-recommends "${packages[@]}"
