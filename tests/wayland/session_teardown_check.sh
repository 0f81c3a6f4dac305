#!/usr/bin/env bash
# The test session, sway's and GNOME's, passes its command's exit status on,
# ends a command that runs past the time limit within bounds, and leaves no
# process behind (a process left in the background by the command included).
set -u
rig=$(cd "$(dirname "$0")" && pwd)/sway_session.sh
fail() { echo "FAIL: $*" >&2; exit 1; }

"$rig" --no-portal --timeout 60 -- sh -c 'exit 3' 2>/dev/null
status=$?
[ "$status" = 3 ] || fail "the command's status 3 came back as $status"
"$rig" --desktop gnome --timeout 60 -- sh -c 'exit 3' 2>/dev/null
status=$?
[ "$status" = 3 ] || fail "gnome: the command's status 3 came back as $status"

# The command notes that it started in a folder the session's user may
# write to, so that a session that never got as far fails.
notes=$(mktemp -d)
chmod 0777 "$notes"
trap 'rm -rf "$notes"' EXIT
# The limit, and how long the session may take to end after it: GNOME
# Shell takes longer to start.
for run in "sway 10 40" "gnome 20 50"; do
  read -r desktop limit bound <<<"$run"
  # Odd sleep lengths mark this run's processes.
  marker=$((900000 + RANDOM))
  started=$(date +%s)
  "$rig" --desktop "$desktop" --timeout "$limit" -- \
    sh -c "touch $notes/$desktop; sleep $marker & sleep $((marker + 1))" 2>/dev/null
  status=$?
  elapsed=$(($(date +%s) - started))
  [ -e "$notes/$desktop" ] || fail "$desktop: the command never ran (status $status)"
  [ "$status" = 124 ] || [ "$status" = 137 ] || fail "$desktop: a command past the limit ended with status $status"
  [ "$elapsed" -le "$bound" ] || fail "$desktop: the session took $elapsed s to end after a $limit s limit"
  sleep 1
  if pgrep -f "sleep $marker" >/dev/null || pgrep -f "sleep $((marker + 1))" >/dev/null; then
    fail "$desktop: processes of the session are still running"
  fi
  echo "ok: $desktop: status passed on, limit kept ($elapsed s), nothing left running"
done
