#!/usr/bin/env bash
# Runs every test: installs missing dependencies, builds, then runs the whole suite (unit,
# processor and host-level tests) under a virtual display for the editor tests.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
tools/build.sh

build_dir="${MERIDANE_BUILD_DIR:-build}"
export MERIDANE_NO_UPDATE_CHECK=1

run=(ctest --test-dir "$build_dir" --output-on-failure -j "${MERIDANE_JOBS:-$(nproc)}")
tools/with-display.sh "${run[@]}"
