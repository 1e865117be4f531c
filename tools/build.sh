#!/usr/bin/env bash
# Configures (once) and builds everything: the VST3 bundle, the test host, tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${MERIDANE_BUILD_DIR:-build}"
jobs="${MERIDANE_JOBS:-$(nproc)}"

if [[ ! -f "$build_dir/build.ninja" ]]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build_dir" -j "$jobs"
