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

# On a machine just started, the system's own daily update may hold apt's locks for some minutes:
# apt-get then stops at once ("Could not get lock"). Each call is tried again while another
# program holds a lock, for up to MERIDANE_APT_LOCK_WAIT seconds in all (15 minutes unless set),
# and any other failure stops at once.
lock_wait="${MERIDANE_APT_LOCK_WAIT:-900}"
lock_poll="${MERIDANE_APT_LOCK_POLL:-10}"
deadline=$(( $(date +%s) + lock_wait ))
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

apt_get() {
    while :; do
        if $sudo_cmd apt-get "$@" 2>"$errors"; then
            cat "$errors" >&2
            return 0
        fi
        cat "$errors" >&2
        if ! grep -Eq 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' "$errors"; then
            return 1
        fi
        if (( $(date +%s) >= deadline )); then
            echo "install-deps: apt's lock was still held after ${lock_wait} s; try again once the other package manager has finished" >&2
            return 1
        fi
        echo "install-deps: another program holds apt's lock; waiting for it" >&2
        sleep "$lock_poll"
    done
}

export DEBIAN_FRONTEND=noninteractive
apt_get update
apt_get install -y --no-install-recommends "${packages[@]}"
