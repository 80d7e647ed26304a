#!/usr/bin/env bash
# Starts the local backend on a free port and the app against it; stops the backend when
# the app quits. With no display to open a window on, the window is served over VNC.
# Usage: scripts/run.sh [build folder]
set -euo pipefail
build=${1:-build}
state=$(mktemp -d "${TMPDIR:-/tmp}/keepsake-run-XXXXXX")
server="" app="" vnc=""
stop() {
  local pid
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
cleanup() {
  stop "$app" "$server" "$vnc"
  rm -rf "$state"
}
trap cleanup EXIT
# The app runs in the background so that a signal to this script ends it at once.
trap 'exit 130' INT
trap 'exit 129' HUP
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

# With no display, a virtual X display of the window's size is served over VNC. It listens on
# loopback only and asks for a password that is made for this run and kept in a file of ours.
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
  head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 8 | vncpasswd -f >"$state/vnc-password"
  chmod 0600 "$state/vnc-password"
  exec 4>"$state/display"
  Xvnc -displayfd 4 -localhost -rfbport "$vnc_port" -SecurityTypes VncAuth \
    -PasswordFile "$state/vnc-password" -geometry 390x844 -depth 24 -nolisten tcp \
    >"$state/vnc.log" 2>&1 &
  vnc=$!
  exec 4>&-
  for _ in $(seq 1 100); do
    [ -s "$state/display" ] && break
    kill -0 "$vnc" 2>/dev/null || { cat "$state/vnc.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$state/display" ] || { echo "The VNC display did not start:" >&2; cat "$state/vnc.log" >&2; exit 1; }
  reason="No display"
  [ -z "${DISPLAY:-}" ] || reason="The display $DISPLAY cannot be reached"
  export DISPLAY=":$(head -n 1 "$state/display")"
  unset WAYLAND_DISPLAY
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

# The app is pointed at this backend; a settings file the user names still applies beneath.
if [ -n "${KEEPSAKE_SETTINGS:-}" ]; then
  if ! python3 - "$KEEPSAKE_SETTINGS" "$address/api/orvel" "$state/settings.json" 2>/dev/null <<'PY'
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    settings = json.load(f)
if not isinstance(settings, dict):
    raise ValueError("not a JSON object")
settings["backendBaseURL"] = sys.argv[2]
with open(sys.argv[3], "w", encoding="utf-8") as f:
    json.dump(settings, f)
PY
  then
    echo "The settings file $KEEPSAKE_SETTINGS is not a JSON object." >&2
    exit 1
  fi
else
  printf '{"backendBaseURL": "%s/api/orvel"}\n' "$address" >"$state/settings.json"
fi

if [ -n "$vnc_port" ]; then
  echo "$reason: the window is served over VNC on this machine only; connect with vncviewer -passwd $state/vnc-password localhost::$vnc_port (from another computer: ssh -L $vnc_port:localhost:$vnc_port HOST first), and press Ctrl+C here to quit."
fi
KEEPSAKE_SETTINGS="$state/settings.json" "$build/app/keepsake" &
app=$!
status=0
wait "$app" || status=$?
app=""
exit "$status"
