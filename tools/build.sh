#!/usr/bin/env bash
# Configures (once) and builds everything: the VST3 bundle, the test host, tests and benchmarks.
# Target names as arguments build only those (and what they need).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${MERIDANE_BUILD_DIR:-build}"
jobs="${MERIDANE_JOBS:-$(nproc)}"

if [[ ! -f "$build_dir/build.ninja" ]]; then
    # MERIDANE_CMAKE_ARGS: extra configuration for a local build tree (a compiler launcher, say).
    # shellcheck disable=SC2086
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release ${MERIDANE_CMAKE_ARGS:-}
fi
targets=()
[[ $# -gt 0 ]] && targets=(--target "$@")
cmake --build "$build_dir" -j "$jobs" "${targets[@]}"
