#!/usr/bin/env bash
# Runs the in-process tests once more in a build instrumented with AddressSanitizer and UBSan, in
# its own tree: a leak, an out-of-bounds access or undefined behaviour anywhere in an instance's
# life fails the run. Optional for developers; CI runs it after the main suite.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build_dir="${MERIDANE_SANITIZE_BUILD_DIR:-build-sanitize}"
jobs="${MERIDANE_JOBS:-$(nproc)}"

if [[ ! -f "$build_dir/build.ninja" ]]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMERIDANE_SANITIZE=ON \
        -DMERIDANE_BUILD_BENCHMARKS=OFF
fi
cmake --build "$build_dir" -j "$jobs" --target meridane_tests

export MERIDANE_NO_UPDATE_CHECK=1
# Leaks are looked for at every test's exit, with one exclusion: the test program keeps the
# system's own libraries (those under /usr/lib and /lib) loaded until it exits, instead of unloading
# them when their last user closes them (tests/SystemLibrariesStayLoaded.cpp). The software OpenGL
# driver (Mesa's swrast_dri.so), which the editor's OpenGL probe loads and unloads, holds
# allocations that only its own data points to; unloaded, they would be reported as a leak of an
# unknown module on some machines and driver versions and not on others. Kept loaded, they stay
# reachable, while everything of ours (the product's code and the tests) is checked as
# before: a leak in our code still fails the run.
export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Instrumented code runs 20 to 50 times slower. The long sweeps below (minutes each here) only
# repeat, over more settings, the code paths that the lifetime and processing tests already take
# under the sanitizers; MERIDANE_SANITIZE_SKIP= (empty) runs them too.
default_skip='^(Frame\.SingleAndDoublePrecisionAgree|Frame\.OutputDoesNotDependOnTheHostBlockSize'
default_skip+='|Latency\.ReportedLatencyIsTheDelayAnImpulseTakes'
default_skip+='|RealtimeSafety\.NoAllocationInProcessBlockInSteadyStateOrAcrossChanges'
default_skip+='|Robustness\.NoNonFiniteOrSubnormalOutputForHostileSignalsInEveryMode'
default_skip+='|NetworkPaths/SameSound\.EveryRenderOfTheTableIsAsStored/.*'
default_skip+='|StartFromRest\.APreparedProcessorSoundsFromItsFirstSampleAsOneThatPlayedSilence'
default_skip+='|Restart\.AfterABypassReleaseOrAFactorChangeNothingOfBeforeRemains'
default_skip+='|MidSide\.ADomainSwitchForgetsWhatTheNetworksHeardBefore'
default_skip+='|MidSide\.ADomainSwitchLeavesNoBurstAboveTheSteadyOutput'
default_skip+='|OptionSwitch\.CompatibleModeSwitchesAreAsQuietAsAModeChange)$'
skip="${MERIDANE_SANITIZE_SKIP-$default_skip}"
run=(ctest --test-dir "$build_dir" -L unit --output-on-failure -j "$jobs" --timeout 3600)
[[ -n "$skip" ]] && run+=(-E "$skip")
tools/with-display.sh "${run[@]}"
