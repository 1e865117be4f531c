#!/usr/bin/env bash
# How long the editor takes to open, through the command-line host as a DAW opens it: the first
# opening in a fresh process (the editor's first build included), and each
# later one after the window was closed for a moment (the plug-in's own message thread serves it
# in between, and the host's run loop takes over from that thread at every opening). With several
# bundles the runs alternate between them, so that a machine whose speed drifts meets each alike.
#
#   bench/editor-open.sh [RUNS [REOPENS]] BUNDLE [BUNDLE...]
#
# RUNS processes per bundle (10 by default), REOPENS openings after the first in each (5). Prints,
# per bundle, the minimum, median and maximum of both, in milliseconds, of the most memory each
# process held (its peak resident size, in MB), and of each process's whole run (start, opening,
# closing, unloading the plug-in, exit; in milliseconds). Needs a display (run it
# through tools/with-display.sh on a machine without one); MERIDANE_HOST names another host.
# MERIDANE_HOMES, home folders separated by ":", runs each bundle in each of them as HOME (their
# font folders, say), alternating with the bundles, and prints the figures of each pair.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=10
reopens=5
[[ "${1:-}" =~ ^[0-9]+$ ]] && { runs=$1; shift; }
[[ "${1:-}" =~ ^[0-9]+$ ]] && { reopens=$1; shift; }
[[ $# -gt 0 ]] || { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 1; }

host="${MERIDANE_HOST:-${MERIDANE_BUILD_DIR:-build}/tools/testhost/meridane_host_artefacts/Release/meridane_host}"
export MERIDANE_NO_UPDATE_CHECK=1
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

homes=()
[[ -n "${MERIDANE_HOMES:-}" ]] && IFS=: read -ra homes <<< "$MERIDANE_HOMES"
home_count=${#homes[@]}

# One results file per bundle and home: "<bundle's number>-<home's number>".
for ((run = 0; run < runs; ++run)); do
    for ((b = 1; b <= $#; ++b)); do
        for ((h = 0; h < (home_count > 0 ? home_count : 1); ++h)); do
            environment=()
            [[ $home_count -gt 0 ]] && environment=("HOME=${homes[h]}")
            started=$(date +%s%N)
            env "${environment[@]}" "$host" editor "${!b}" --seconds 0.2 --reopen "$reopens" 2>/dev/null > "$results/out" || true
            echo "whole $(( ($(date +%s%N) - started) / 1000000 ))" >> "$results/$b-$h"
            python3 -c 'import json, sys
d = json.load(sys.stdin)
print("first", d["openMs"])
print("peak", d["maxResidentKb"] / 1024)
for ms in d.get("reopenMs", []):
    print("again", ms)' < "$results/out" >> "$results/$b-$h" || echo "failed 1" >> "$results/$b-$h"
        done
    done
done

summary='
function median(values, n,    i, j, t) {
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && values[j - 1] > values[j]; --j) { t = values[j]; values[j] = values[j - 1]; values[j - 1] = t }
    return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
}
$1 == kind { v[++n] = $2 }
END {
    if (n == 0) { print "  " kind ": no runs"; exit }
    m = median(v, n)
    printf "  %-6s %3d %-9s min %7.1f   median %7.1f   max %7.1f %s\n", kind, n, what, v[1], m, v[n], unit
}'
for ((b = 1; b <= $#; ++b)); do
    for ((h = 0; h < (home_count > 0 ? home_count : 1); ++h)); do
        if [[ $home_count -gt 0 ]]; then echo "${!b} with HOME=${homes[h]}"; else echo "${!b}"; fi
        awk -v kind=first -v what=openings -v unit=ms "$summary" "$results/$b-$h"
        if [[ $reopens -gt 0 ]]; then awk -v kind=again -v what=openings -v unit=ms "$summary" "$results/$b-$h"; fi
        awk -v kind=peak -v what=processes -v unit=MB "$summary" "$results/$b-$h"
        awk -v kind=whole -v what=processes -v unit=ms "$summary" "$results/$b-$h"
    done
done
