#!/usr/bin/env bash
# Runs every test: installs missing dependencies, builds, then runs the whole suite (unit,
# processor and host-level tests) under a virtual display for the editor tests.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
# Everything the tests/ folder defines and what that needs (the bundle, the host, the product
# library); not the benchmarks, which tools/build.sh alone builds.
tools/build.sh tests/all

build_dir="${MERIDANE_BUILD_DIR:-build}"
export MERIDANE_NO_UPDATE_CHECK=1

run=(ctest --test-dir "$build_dir" --output-on-failure -j "${MERIDANE_JOBS:-$(nproc)}")
tools/with-display.sh "${run[@]}"
