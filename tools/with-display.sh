#!/usr/bin/env bash
# Runs its arguments with a display: the editor tests need one, and CI machines have none, so a
# virtual one is started when DISPLAY is unset.
set -euo pipefail

if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a "$@"
fi
exec "$@"
