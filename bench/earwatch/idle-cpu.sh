#!/usr/bin/env bash
# CPU time of earwatch over a stretch of idle monitoring (nobody records), beside a shell loop that
# runs `pactl list short source-outputs` once a second, both against a private PulseAudio server.
# Also the server's own CPU time in each stretch, and in a stretch where nobody asks it anything.
#
#   bash bench/earwatch/idle-cpu.sh [BUILD_DIR] [SECONDS]     (defaults: build, 60)
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-60}
earwatch="$build/bin/earwatch"
[ -x "$earwatch" ] || { echo "no $earwatch: build the earwatch target first" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/earwatch-idle-XXXXXX")
chmod 700 "$dir"
export XDG_RUNTIME_DIR=$dir HOME=$dir
unset DISPLAY PULSE_SERVER
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
  --load=module-native-protocol-unix --load="module-null-sink sink_name=idle_bench rate=48000" \
  >"$dir/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
export PULSE_SERVER="unix:$dir/pulse/native"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

ticks=$(getconf CLK_TCK)
server_ticks() { awk '{print $14 + $15}' "/proc/$server/stat"; }

# run LABEL COMMAND...: CPU seconds of the command (with its children) and of the server.
run() {
  local label=$1; shift
  local before after
  before=$(server_ticks)
  /usr/bin/time -f '%U %S %M' -o "$dir/time" "$@" || true
  after=$(server_ticks)
  read -r user system maxrss < <(tail -n 1 "$dir/time")
  printf '%-34s client CPU %6.2f s (user %5.2f, sys %5.2f), max RSS %6d KiB; server CPU %5.2f s\n' \
    "$label" "$(echo "$user + $system" | bc)" "$user" "$system" "$maxrss" \
    "$(echo "scale=2; ($after - $before) / $ticks" | bc)"
}

echo "idle monitoring for ${seconds} s per row, no recording streams"
run "nobody asks (server baseline)" sleep "$seconds"
run "earwatch" timeout "$seconds" sh -c 'exec "$0" >/dev/null 2>&1' "$earwatch" < <(sleep $((seconds + 10)))
run "pactl list short source-outputs/s" timeout "$seconds" \
  bash -c 'while :; do pactl list short source-outputs >/dev/null; sleep 1; done'
