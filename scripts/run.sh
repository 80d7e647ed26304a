#!/usr/bin/env bash
# Starts the local backend on a free port and the app against it; stops the backend when
# the app quits. Usage: scripts/run.sh [build folder]
set -euo pipefail
build=${1:-build}
state=$(mktemp -d "${TMPDIR:-/tmp}/keepsake-run-XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$state"
}
trap cleanup EXIT

"$build/devserver/devserver" --port 0 --fixtures "$build/fixtures" >"$state/server.log" 2>&1 &
server=$!
address=""
for _ in $(seq 1 600); do
  address=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$state/server.log" || true)
  [ -n "$address" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$state/server.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$address" ] || { echo "The local backend did not start:" >&2; cat "$state/server.log" >&2; exit 1; }
echo "Local backend at $address"

# The user's own settings file still applies beneath this one.
printf '{"backendBaseURL": "%s/api/orvel"}\n' "$address" >"$state/settings.json"
KEEPSAKE_SETTINGS="$state/settings.json" "$build/app/keepsake"
