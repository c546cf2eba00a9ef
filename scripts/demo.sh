#!/usr/bin/env bash
# The main job: installs what is missing, builds, starts the demo backend, writes a
# widget-session.json for it into a private container folder, and runs the widget host on it.
#
#   bash scripts/demo.sh            run until Ctrl-C, with the gallery's URL printed
#   bash scripts/demo.sh --smoke    start, check that the host serves the widgets, stop
#
# It installs only what it builds with (no test bench) and builds in a folder of its own,
# build-demo/, without the tests and benchmarks. It keeps its own data home (build-demo/demo-home)
# so that it never touches a real session.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
case "$mode" in
  run | --smoke) ;;
  *) echo "demo.sh: unknown option '$mode' (--smoke)" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
build=build-demo
cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=OFF -DQUELT_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quelt-widgets quelt-demo-backend tilepush

export XDG_DATA_HOME="$PWD/$build/demo-home"
container="$XDG_DATA_HOME/group-containers/Z9K4PQ7TXM.ru.quelt.desktop"
mkdir -p "$container"
chmod 0700 "$XDG_DATA_HOME" "$XDG_DATA_HOME/group-containers" "$container"

workdir=$(mktemp -d)
backend_pid=""
host_pid=""
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  [ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkfifo "$workdir/backend.out"
"$build/bin/quelt-demo-backend" --port 0 --session-file "$container/widget-session.json" \
  >"$workdir/backend.out" &
backend_pid=$!
exec 3<"$workdir/backend.out"
read -r -t 10 origin <&3 || { echo "the demo backend did not start" >&2; exit 1; }
echo "demo backend: $origin"

export XDG_RUNTIME_DIR="$workdir/run"  # its own reload socket, beside no other host
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
mkfifo "$workdir/host.out"
"$build/bin/quelt-widgets" serve --port "${QUELT_PORT:-0}" >"$workdir/host.out" &
host_pid=$!
exec 4<"$workdir/host.out"
read -r -t 20 url <&4 || { echo "the widget host did not start" >&2; exit 1; }

if [ "$mode" = "--smoke" ]; then
  for page in "" widget/small widget/medium widget/large widget/extraLarge; do
    curl -fsS -o /dev/null "$url$page" || { echo "the host did not serve /$page" >&2; exit 1; }
  done
  echo "demo smoke check passed: $url"
  exit 0
fi

cat <<TXT

  The widget host runs on the demo backend.
  Gallery:         $url
  Placed widgets:  ${url}widget/small  ${url}widget/medium  ${url}widget/large  ${url}widget/extraLarge

  Reload every widget:  node -e "require('./$build/bin/tilepush-x86_64.node').reloadAllTimelines()"
  (with XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR)
  Press Ctrl-C to stop.
TXT
wait "$host_pid"
