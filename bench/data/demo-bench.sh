#!/usr/bin/env bash
# Whole-process figures of `quelt-widgets timeline` against quelt-demo-backend:
#  - wall time of a refresh with 100 workspaces that each answer after 200 ms (the workspace list
#    too), next to 1 workspace: the single chain that bounds it;
#  - peak memory with 100 workspaces x 50 tasks.
# Usage: bash bench/data/demo-bench.sh [build dir]   (needs hyperfine and /usr/bin/time)
set -euo pipefail
build=${1:-build}
widgets="$build/bin/quelt-widgets"
demo="$build/bin/quelt-demo-backend"

home=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

# start NAME OPTIONS...: a demo backend with its own data home under $home/NAME.
start() {
  local name=$1
  shift
  local container="$home/$name/group-containers/Z9K4PQ7TXM.ru.quelt.desktop"
  mkfifo "$home/$name.out" 2>/dev/null || { mkdir -p "$home"; mkfifo "$home/$name.out"; }
  "$demo" --port 0 --no-timer --session-file "$container/widget-session.json" "$@" >"$home/$name.out" &
  pids+=($!)
  exec {fd}<"$home/$name.out"
  read -r -t 10 origin <&"$fd"
  echo "$name: $origin ($*)" >&2
}

start chain --workspaces 1 --tasks-per-workspace 50 --latency workspaces=200 --latency tasks=200
start wide --workspaces 100 --tasks-per-workspace 50 --latency workspaces=200 --latency tasks=200
start big --workspaces 100 --tasks-per-workspace 50

echo "== refresh time: 1 workspace (the chain) vs 100 workspaces, 200 ms per answer"
hyperfine --warmup 1 --runs 10 --export-markdown "$home/refresh.md" \
  -n "1 workspace" "XDG_DATA_HOME=$home/chain $widgets timeline" \
  -n "100 workspaces" "XDG_DATA_HOME=$home/wide $widgets timeline" >/dev/null
cat "$home/refresh.md"

echo "== peak memory: timeline with 100 workspaces x 50 tasks"
for run in 1 2 3 4 5; do
  XDG_DATA_HOME="$home/big" /usr/bin/time -v "$widgets" timeline 2>"$home/time.txt" >"$home/out.json"
  grep -o 'Maximum resident set size (kbytes): [0-9]*' "$home/time.txt"
done
echo "output: $(wc -c <"$home/out.json") bytes, $(grep -o '"id":' "$home/out.json" | wc -l) tasks"
