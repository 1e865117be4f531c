#!/usr/bin/env bash
# Records the stored renders of tests/same_sound_test.cpp again, from the current build. Only for
# a change that is meant to change the sound: say in the commit what changed and why.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${MERIDANE_BUILD_DIR:-build}"
tools/build.sh
MERIDANE_NO_UPDATE_CHECK=1 MERIDANE_RECORD_SAME_SOUND=1 \
    "$build_dir/tests/meridane_tests" --gtest_filter='*SameSound.*/CpusChoice'
git --no-pager diff --stat -- tests/data/same_sound.bin || true
