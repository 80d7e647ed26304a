#!/usr/bin/env bash
# Starts the local backend on a free port and the app against it; stops the backend when
# the app quits. With no display to open a window on, the window is served over VNC.
# Usage: scripts/run.sh [build folder]
set -euo pipefail
build=${1:-build}
state=$(mktemp -d "${TMPDIR:-/tmp}/keepsake-run-XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$state"
}
trap cleanup EXIT
# Ctrl+C reaches the app too; the script waits for it and then cleans up.
trap 'exit 130' INT
trap 'exit 143' TERM

# Whether a window can be opened: a Wayland socket, or an X display whose socket (local) or
# port (remote, such as an SSH forwarding) answers.
display_reachable() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    local socket=$WAYLAND_DISPLAY
    [ "${socket:0:1}" = / ] || socket="${XDG_RUNTIME_DIR:-}/$socket"
    [ -S "$socket" ] && return 0
  fi
  [ -n "${DISPLAY:-}" ] || return 1
  local host=${DISPLAY%%:*} number=${DISPLAY#*:}
  number=${number%%.*}
  [[ $number =~ ^[0-9]+$ ]] || return 1
  if [ -z "$host" ] || [ "$host" = unix ]; then
    [ -S "/tmp/.X11-unix/X$number" ]
  else
    (exec 3<>"/dev/tcp/$host/$((6000 + number))") 2>/dev/null
  fi
}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  # Qt wants one; without it, it warns and makes its own under /tmp.
  mkdir -m 0700 "$state/runtime"
  export XDG_RUNTIME_DIR="$state/runtime"
fi

vnc_port=""
if [ -z "${QT_QPA_PLATFORM:-}" ] && ! display_reachable; then
  for candidate in $(seq 5900 5999); do
    if port_free "$candidate"; then vnc_port=$candidate; break; fi
  done
  if [ -z "$vnc_port" ]; then
    echo "There is no display here, and no free port from 5900 to 5999 to serve the window over VNC." >&2
    echo "Start a virtual one and run again: Xvfb :1 & DISPLAY=:1 make run" >&2
    exit 1
  fi
  export QT_QPA_PLATFORM="vnc:size=390x844:port=$vnc_port"
fi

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
if [ -n "$vnc_port" ]; then
  host=$(hostname -I 2>/dev/null | awk '{print $1}')
  reason="No display"
  [ -z "${DISPLAY:-}" ] || reason="The display $DISPLAY cannot be reached"
  echo "$reason: the window is served over VNC; connect a viewer to ${host:-this machine}::$vnc_port (here: vncviewer localhost::$vnc_port), and press Ctrl+C here to quit."
  # Qt announces the server in its own words too; ours above says where to connect.
  KEEPSAKE_SETTINGS="$state/settings.json" "$build/app/keepsake" 2> >(grep -v --line-buffered '^QVncServer created on port' >&2)
else
  KEEPSAKE_SETTINGS="$state/settings.json" "$build/app/keepsake"
fi
