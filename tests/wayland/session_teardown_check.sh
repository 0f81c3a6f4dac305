#!/usr/bin/env bash
# The test session passes its command's exit status on, ends a command that
# runs past the time limit within bounds, and leaves no process behind (a
# process left in the background by the command included).
set -u
rig=$(cd "$(dirname "$0")" && pwd)/sway_session.sh
fail() { echo "FAIL: $*" >&2; exit 1; }

"$rig" --no-portal --timeout 60 -- sh -c 'exit 3' 2>/dev/null
status=$?
[ "$status" = 3 ] || fail "the command's status 3 came back as $status"

# Odd sleep lengths mark this run's processes.
marker=$((900000 + RANDOM))
started=$(date +%s)
"$rig" --timeout 10 -- sh -c "sleep $marker & sleep $((marker + 1))" 2>/dev/null
status=$?
elapsed=$(($(date +%s) - started))
[ "$status" = 124 ] || [ "$status" = 137 ] || fail "a command past the limit ended with status $status"
[ "$elapsed" -le 40 ] || fail "the session took $elapsed s to end after a 10 s limit"
sleep 1
if pgrep -f "sleep $marker" >/dev/null || pgrep -f "sleep $((marker + 1))" >/dev/null; then
  fail "processes of the session are still running"
fi
echo "ok: status passed on, limit kept ($elapsed s), nothing left running"
