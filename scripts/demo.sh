#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts the demo backend, writes a
# widget-session.json for it into a private container folder, and runs the widget on it.
#
#   bash scripts/demo.sh            run until Ctrl-C
#   bash scripts/demo.sh --smoke    start, check that the widget answers, stop (used by the tests)
#
# The demo keeps its own data home (build/demo-home) so that it never touches a real session.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target quelt-widgets quelt-demo-backend

export XDG_DATA_HOME="$PWD/build/demo-home"
container="$XDG_DATA_HOME/group-containers/Z9K4PQ7TXM.ru.quelt.desktop"
mkdir -p "$container"
chmod 0700 "$XDG_DATA_HOME" "$XDG_DATA_HOME/group-containers" "$container"

workdir=$(mktemp -d)
backend_pid=""
cleanup() {
  [ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkfifo "$workdir/backend.out"
build/bin/quelt-demo-backend --port 0 --session-file "$container/widget-session.json" \
  >"$workdir/backend.out" &
backend_pid=$!
exec 3<"$workdir/backend.out"
read -r -t 10 origin <&3 || { echo "the demo backend did not start" >&2; exit 1; }
echo "demo backend: $origin"

echo "timeline entry from the demo backend:"
build/bin/quelt-widgets timeline
if [ "$mode" = "--smoke" ]; then
  echo "demo smoke check passed"
  exit 0
fi
echo "(press Ctrl-C to stop the demo backend)"
wait "$backend_pid"
