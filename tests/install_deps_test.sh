#!/usr/bin/env bash
# tools/install-deps.sh against a stand-in apt-get: a lock another program holds is waited for
# (within the bound), anything else stops the script at once.
set -uo pipefail
script="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin"

# Every package counts as missing; apt-get fails with apt's own lock message for its first
# LOCKED_CALLS calls (or with another error when OTHER_ERROR is set) and records each call.
cat > "$scratch/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat > "$scratch/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >> "$CALLS"
count=$(wc -l < "$CALLS")
if [ -n "${OTHER_ERROR:-}" ]; then
    echo "E: Unable to locate package nothing-of-the-kind" >&2
    exit 100
fi
if [ "$count" -le "${LOCKED_CALLS:-0}" ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100
fi
exit 0
STUB
cat > "$scratch/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
chmod +x "$scratch/bin/"*

failures=0
run_case() {
    local name="$1" expect_status="$2" expect_calls="$3" expect_text="$4"
    shift 4
    : > "$scratch/calls"
    local output status
    output=$(env PATH="$scratch/bin:$PATH" CALLS="$scratch/calls" MERIDANE_APT_LOCK_POLL=0 "$@" bash "$script" 2>&1)
    status=$?
    local calls
    calls=$(wc -l < "$scratch/calls")
    if { [ "$expect_status" = 0 ] && [ "$status" -ne 0 ]; } || { [ "$expect_status" != 0 ] && [ "$status" -eq 0 ]; } \
        || [ "$calls" -ne "$expect_calls" ] || ! grep -q -- "$expect_text" <<< "$output"; then
        echo "FAIL: $name (status $status, $calls apt-get calls)"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

# Two refusals, then the lock is free: the update is made again, then the install.
run_case "a lock held for a while is waited for" 0 4 "waiting for it" LOCKED_CALLS=2 MERIDANE_APT_LOCK_WAIT=600
# A lock held past the bound stops the script with a message that says so.
run_case "a lock held past the bound stops" 1 1 "still held after 0 s" LOCKED_CALLS=99 MERIDANE_APT_LOCK_WAIT=0
# Any other failure stops at once, without waiting.
run_case "another failure stops at once" 1 1 "Unable to locate package" OTHER_ERROR=1 MERIDANE_APT_LOCK_WAIT=600

exit $(( failures > 0 ))
