#!/usr/bin/env bash
# Builds the fuzz targets of the outside-XML readers (the host's state block, preset text) with
# clang 14, libFuzzer, AddressSanitizer and UBSan in build-fuzz/, and runs each one, starting from
# the seed corpus in tools/fuzz/seeds/, the large hostile seeds written at run time (every encoding
# mark, deep, wide, long names, at the size bound: tools/fuzz/write_seeds.cpp) and the corpus
# earlier runs grew. Inputs reach the reader's size bound from the start: libFuzzer's length
# control, which would grow them slowly from a few bytes, is off. CI does not run it.
#
#   tools/run-fuzz.sh [SECONDS_PER_TARGET [TARGET...]]      (default 600, host_state preset_text)
#
# Per target it prints libFuzzer's figures (executions, speed, memory), the largest input run, the
# slowest input seen (kept as build-fuzz/run/slowest-<target>) and any crash (kept as
# build-fuzz/run/crash-*). Two targets named in two runs at once share the build.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-600}"
targets=("${@:2}")
[[ ${#targets[@]} -eq 0 ]] && targets=(host_state preset_text)
build_dir="${MERIDANE_FUZZ_BUILD_DIR:-build-fuzz}"

packages=(clang-14 libclang-rt-14-dev libexpat1-dev juce-modules-source cmake ninja-build)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    sudo_cmd=; [[ $(id -u) -ne 0 ]] && sudo_cmd=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo_cmd apt-get update
    $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [[ ! -f "$build_dir/build.ninja" ]]; then
    cmake -S tools/fuzz -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
fi
cmake --build "$build_dir" -j "${MERIDANE_JOBS:-$(nproc)}"

root="$PWD"
run_dir="$(realpath "$build_dir")/run"
mkdir -p "$run_dir"
status=0

# Written afresh by each run, for itself (another run may be using its own at the same time).
generated="$run_dir/generated-$$"
trap 'rm -rf "$generated"' EXIT
"$build_dir/meridane_fuzz_seeds" "$root/tools/fuzz/seeds" "$generated/preset_text" "$generated/host_state"

# The reader's size bound (outside/XmlReader.h); a host state block adds its 8-byte header.
declare -A max_len=([preset_text]=1048576 [host_state]=1048584)

for target in "${targets[@]}"; do
    corpus="$run_dir/corpus-$target"
    mkdir -p "$corpus"
    log="$run_dir/$target.log"
    echo "== $target: $seconds s"
    # A generous limit per input, so that only a hang counts as one.
    (cd "$run_dir" && "../meridane_fuzz_$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" -len_control=0 \
        -timeout=10 -rss_limit_mb=4096 -dict="$root/tools/fuzz/xml.dict" -print_final_stats=1 \
        -artifact_prefix="$run_dir/$target-" "$corpus" "$root/tools/fuzz/seeds/$target" "$generated/$target") > "$log" 2>&1 || status=1

    grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)" "$log" || true
    grep -E "^largest input: " "$log" | tail -1 || true
    findings=$(find "$run_dir" -maxdepth 1 -type f -name "$target-*" | grep -Ec -- "-(crash|leak|timeout|oom)-" || true)
    echo "crashes, leaks, hangs and out-of-memory inputs: $findings (log: $log)"

    # The corpus timed again, each input at its best of three, away from the fuzzer's own work.
    find "$corpus" -type f -print0 | (cd "$run_dir" && MERIDANE_FUZZ_REPEAT=3 xargs -0 -r -n 500 \
        "../meridane_fuzz_$target" > "$run_dir/$target-timing.log" 2>&1) || true
    awk '/^Running: / { file = $2 } /^time: / { ms = $2 + 0; if (ms > worst) { worst = ms; line = $0; which = file } }
         END { if (which != "") printf "slowest input of the corpus: %s (%s)\n", line, which }' "$run_dir/$target-timing.log"
    echo "corpus: $(find "$corpus" -type f | wc -l) inputs"
done

exit "$status"
