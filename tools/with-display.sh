#!/usr/bin/env bash
# Runs its arguments with a display: the editor tests need one, and CI machines have none, so a
# virtual one is started when DISPLAY is unset.
set -euo pipefail

# The server must not reset when its last client leaves: the tests start and end their own clients
# in parallel, and a client that connects while the server resets finds its connection closed at
# its first request (a test process ended by SIGPIPE before it ran anything).
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
fi
exec "$@"
