#!/usr/bin/env bash
# Sets everything up, builds, starts the stand-in server with the demo company in the background
# on a fixed loopback port, and starts the client pointed at it. "官方演示" in the login window signs
# in to the demo company; the other demo users' passwords are in the data folder's
# demo-accounts.txt. Arguments go to the client, e.g. --demo (sign in to the demo company by
# itself) or --screenshot FILE (save the main window after sign-in and end), for instance:
#   xvfb-run -a -s "-screen 0 1440x900x24" bash scripts/run.sh --demo --screenshot /tmp/kvo.png
#
# KVO_PORT (default 10001; the push channel uses port div 10 * 10 + 9) and KVO_DATA (default
# $XDG_DATA_HOME/rongxiu/kvo-server, else ~/.local/share/rongxiu/kvo-server) choose the server's
# port and data folder; BUILD_DIR the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

BUILD_DIR="${BUILD_DIR:-build}"
PORT="${KVO_PORT:-10001}"
DATA="${KVO_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/rongxiu/kvo-server}"
mkdir -p "$DATA"

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

if port_open "$PORT"; then
  echo "run.sh: port $PORT is already in use on 127.0.0.1; choose another with KVO_PORT" >&2
  exit 1
fi

"$BUILD_DIR/kvo-server" --data "$DATA" --port "$PORT" >"$DATA/kvo-server.log" 2>&1 &
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  port_open "$PORT" && break
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    echo "run.sh: the stand-in server did not start:" >&2
    cat "$DATA/kvo-server.log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "run.sh: stand-in server on 127.0.0.1:$PORT, data in $DATA"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display; run it under a desktop session or under xvfb-run (see the top of this file)" >&2
  exit 1
fi

"$BUILD_DIR/app/kvo" "127.0.0.1:$PORT" "$@"
