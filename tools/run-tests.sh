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

# The cores' time is handed out in shares, a hundred to a core: a test that computes all along
# takes a whole core, one that mostly waits a third of one (tests/CMakeLists.txt says which), so
# that the waiting ones run beside the others and the cores stay busy, while no more tests that
# compute run at once than there are cores.
cores="${MERIDANE_JOBS:-$(nproc)}"
resources="$(realpath "$build_dir")/test-resources.json"
waiting="${MERIDANE_WAITING:-$(( (3 * cores + 1) / 2 ))}"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "cores", "slots": %d}], "waits": [{"id": "waits", "slots": %d}]}]}\n' \
    $((cores * 100)) "$waiting" > "$resources"
run=(ctest --test-dir "$build_dir" --output-on-failure -j $((cores * 3)) --resource-spec-file "$resources")
tools/with-display.sh "${run[@]}"
