#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from a built tree, checked by lintian,
# unpacked into a private root, and run from there with the build tree moved away: the programs'
# command lines, quelt-widgets placeholder, earwatch and soundtap against a private audio server,
# and require() of the addon's folder in node.
#
#   bash scripts/package-test.sh [BUILD_DIR]      (default: build; it must be built already)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build}")
work=$(mktemp -d)
away="$(dirname "$build")/.$(basename "$build").moved-away"
server_pid=""

cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    if [ -d "$away" ] && [ ! -e "$build" ]; then mv "$away" "$build"; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "package test: $*" >&2; exit 1; }
step() { echo "-- $*"; }

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds=$1; shift
    for _ in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
    return 1
}

size_at_least() { [ "$(stat -c %s "$1")" -ge "$2" ]; }

step "package"
(cd "$build" && cpack -B "$work/package" >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(echo "$work"/package/*.deb)
[ -f "$deb" ] || fail "no .deb made"
dpkg-deb --info "$deb"

step "lintian"
status=0; lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$status" = 0 ] || fail "lintian found errors"

version=$(dpkg-deb --field "$deb" Version)
depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends == *libpulse0* && $depends == *libc6* ]] || fail "Depends not computed from the binaries: $depends"

step "contents"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
module="lib/$multiarch/nodejs/tilepush"
expected=$(printf '%s\n' bin/earwatch bin/quelt-widgets bin/soundtap \
    "$module/package.json" "$module/tilepush-$(uname -m).node" \
    share/doc/quelt-native/changelog.gz share/doc/quelt-native/copyright | sort)
root="$work/root"
dpkg-deb --extract "$deb" "$root"
[ "$(cd "$root/usr" && find . -type f -printf '%P\n' | sort)" = "$expected" ] ||
    fail "the package holds other files than the deliverables: $(cd "$root/usr" && find . -type f -printf '%P ')"

# `cmake --install --prefix` makes the same tree anywhere.
cmake --install "$build" --prefix "$work/tree" --strip >/dev/null
[ "$(cd "$work/tree" && find . -type f -printf '%P\n' | sort)" = "$expected" ] ||
    fail "cmake --install made another tree: $(cd "$work/tree" && find . -type f -printf '%P ')"

for file in "$root"/usr/bin/* "$root/usr/$module"/*.node "$work"/tree/bin/* "$work/tree/$module"/*.node; do
    ! readelf -d "$file" | grep -Eq 'RPATH|RUNPATH' || fail "$file has a run path: $(readelf -d "$file" | grep -E 'RPATH|RUNPATH')"
    ! grep -qF -e "$build" -e "$PWD" "$file" || fail "$file names the build machine's folders"
done

# What the end-to-end run needs from the build tree, taken before the tree goes away.
cp "$build/tests/tilepush-test-receiver" "$work/receiver"

step "the installed files alone (the build tree moved away)"
mv "$build" "$away"
bin="$root/usr/bin"

for program in quelt-widgets earwatch soundtap; do
    "$bin/$program" --help >"$work/out" 2>"$work/err" || fail "$program --help failed"
    grep -q "^usage: $program" "$work/out" && [ ! -s "$work/err" ] || fail "$program --help: no usage on standard output"
    [ "$("$bin/$program" --version)" = "$program $version" ] || fail "$program --version is not $version"
    status=0; "$bin/$program" --no-such-option >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 2 ] && [ ! -s "$work/out" ] &&
        [ "$(cat "$work/err")" = "$program: unknown option '--no-such-option' (see --help)" ] ||
        fail "$program --no-such-option: status $status, said: $(cat "$work/err")"
done
status=0; "$bin/quelt-widgets" no-such-subcommand 2>"$work/err" || status=$?
[ "$status" = 2 ] && [ "$(cat "$work/err")" = "quelt-widgets: unknown subcommand 'no-such-subcommand' (see --help)" ] ||
    fail "quelt-widgets no-such-subcommand: status $status, said: $(cat "$work/err")"

mkdir -m 0700 "$work/home" "$work/runtime"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/runtime" TZ=UTC LANG=C.UTF-8
unset PULSE_SERVER
"$bin/quelt-widgets" placeholder >"$work/out"
node -e 'const e = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
         if (e.content.kind !== "tasks" || !(e.content.tasks.length > 0)) process.exit(1);' "$work/out" ||
    fail "quelt-widgets placeholder printed no placeholder entry: $(cat "$work/out")"

step "earwatch and soundtap against a private audio server"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=package_test rate=48000" \
    --load="module-null-source source_name=package_test_input rate=48000" >"$work/server.log" 2>&1 &
server_pid=$!
wait_for 20 pactl info >/dev/null 2>&1 || { cat "$work/server.log"; fail "no audio server"; }

mkfifo "$work/earwatch.in"
"$bin/earwatch" <"$work/earwatch.in" >"$work/earwatch.out" 2>"$work/earwatch.err" &
earwatch_pid=$!
exec {earwatch_in}>"$work/earwatch.in"
wait_for 10 grep -qx '\[\]' "$work/earwatch.out" || fail "earwatch gave no first line: $(cat "$work/earwatch.err")"
# A recording of an input (a recording of an output's monitor is no audio input).
parec -d package_test_input >/dev/null &
recorder_pid=$!
wait_for 10 grep -q "\"pid\":$recorder_pid," "$work/earwatch.out" || fail "earwatch did not report the recorder"
kill "$recorder_pid"; wait "$recorder_pid" 2>/dev/null || true
exec {earwatch_in}>&-
wait "$earwatch_pid" || fail "earwatch ended with status $? when its input closed"
grep -qx "earwatch: monitoring started" "$work/earwatch.err" || fail "earwatch said: $(cat "$work/earwatch.err")"

mkfifo "$work/soundtap.in"
"$bin/soundtap" <"$work/soundtap.in" >"$work/soundtap.out" 2>"$work/soundtap.err" &
soundtap_pid=$!
exec {soundtap_in}>"$work/soundtap.in"
# Something plays, so the device's monitor has data whatever the server does with an idle sink.
pacat --playback -d package_test </dev/zero &
player_pid=$!
# A tenth of a second of 48 kHz stereo float PCM.
wait_for 10 size_at_least "$work/soundtap.out" 38400 || fail "soundtap wrote no audio: $(cat "$work/soundtap.err")"
kill "$player_pid"; wait "$player_pid" 2>/dev/null || true
exec {soundtap_in}>&-
wait "$soundtap_pid" || fail "soundtap ended with status $? when its input closed"
grep -qx "soundtap: capture started" "$work/soundtap.err" || fail "soundtap said: $(cat "$work/soundtap.err")"
[ $(($(stat -c %s "$work/soundtap.out") % 8)) = 0 ] || fail "soundtap wrote a partial frame"

step "require() of the installed addon"
mkfifo "$work/receiver.in"
"$work/receiver" "$XDG_RUNTIME_DIR/ru.quelt.widget-host.sock" --count <"$work/receiver.in" >"$work/receiver.out" &
receiver_pid=$!
exec {receiver_in}>"$work/receiver.in"
wait_for 10 grep -qx ready "$work/receiver.out" || fail "the stand-in host did not start"
node -e 'const tilepush = require(process.argv[1]);
         if (tilepush.reloadAllTimelines() !== undefined) process.exit(1);' "$root/usr/$module" ||
    fail "require() of $module failed"
exec {receiver_in}>&-
wait "$receiver_pid"
[ "$(tail -n 1 "$work/receiver.out")" = 1 ] || fail "the addon sent no reload: $(cat "$work/receiver.out")"

echo "package test: passed ($(basename "$deb"))"
