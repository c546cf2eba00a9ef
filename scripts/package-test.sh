#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from a built tree, checked by lintian (no
# warning, no hardening tag, information tags shown), its fields, dates, notices and manual pages
# checked, unpacked into a private root, and run from there with the build tree moved away: the programs'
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

# The package's files are dated by this (the caller's, else the change log's latest entry).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l packaging/changelog -STimestamp)}

step "package"
(cd "$build" && cpack -B "$work/package" >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(echo "$work"/package/*.deb)
[ -f "$deb" ] || fail "no .deb made"
dpkg-deb --info "$deb"

step "lintian, information and pedantic tags too"
status=0; lintian --display-info --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" >"$work/tags" || true
cat "$work/tags"
[ "$status" = 0 ] || fail "lintian found errors or warnings"
! grep -E '^[EW]: |hardening' "$work/tags" || fail "lintian: a warning or a build that is not hardened"

# lintian sees only what is linked: a program whose every checkable call the compiler proved safe
# links no checked function (the overrides name those). Every compile carries the flags.
compiles=$(grep -c '"command":' "$build/compile_commands.json")
for flag in -fstack-protector-strong -D_FORTIFY_SOURCE=2 -Werror=format-security; do
    [ "$(grep '"command":' "$build/compile_commands.json" | grep -c -- " $flag ")" = "$compiles" ] ||
        fail "not every compile of $build has $flag"
done

version=$(dpkg-deb --field "$deb" Version)
depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends == *libpulse0* && $depends == *libc6* ]] || fail "Depends not computed from the binaries: $depends"
[[ $depends == *libmicrohttpd* && $depends != *httplib* ]] || fail "Depends does not name the host's HTTP library: $depends"
[ "$(dpkg-deb --field "$deb" Recommends)" = "pipewire-pulse | pulseaudio" ] ||
    fail "Recommends: $(dpkg-deb --field "$deb" Recommends)"

step "dated by SOURCE_DATE_EPOCH"
dated=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
other=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | grep -v -F " $dated " || true)
[ -z "$other" ] || fail "files not dated $dated: $other"

step "copyright: the notices of what is compiled in"
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/quelt-native/copyright)
for notice in "Copyright: 2013-2022 Niels Lohmann" "Copyright: 2009 Florian Loitsch" \
    "Copyright: 2008-2009 Bjoern Hoehrmann <bjoern@hoehrmann.de>" \
    "Copyright: 2015 Howard Hinnant <howard.hinnant@gmail.com>" "License: Expat" \
    "The above copyright notice and this permission notice shall be included in"; do
    grep -qF -- "$notice" <<<"$copyright" || fail "copyright lacks \"$notice\""
done

step "contents"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
module="lib/$multiarch/nodejs/tilepush"
# quelt-widgets is a user's command; the helpers, which only the desktop shell starts, are not.
helpers=libexec/quelt-native
expected=$(printf '%s\n' bin/quelt-widgets "$helpers/earwatch" "$helpers/soundtap" \
    share/man/man1/quelt-widgets.1.gz share/man/man1/earwatch.1.gz share/man/man1/soundtap.1.gz \
    "$module/package.json" "$module/tilepush-$(uname -m).node" \
    share/doc/quelt-native/changelog.gz share/doc/quelt-native/copyright share/lintian/overrides/quelt-native | sort)
root="$work/root"
dpkg-deb --extract "$deb" "$root"
[ "$(cd "$root/usr" && find . -type f -printf '%P\n' | sort)" = "$expected" ] ||
    fail "the package holds other files than the deliverables: $(cd "$root/usr" && find . -type f -printf '%P ')"

# `cmake --install --prefix` makes the same tree anywhere.
cmake --install "$build" --prefix "$work/tree" --strip >/dev/null
[ "$(cd "$work/tree" && find . -type f -printf '%P\n' | sort)" = "$expected" ] ||
    fail "cmake --install made another tree: $(cd "$work/tree" && find . -type f -printf '%P ')"

for file in "$root"/usr/bin/* "$root/usr/$helpers"/* "$root/usr/$module"/*.node \
    "$work"/tree/bin/* "$work/tree/$helpers"/* "$work/tree/$module"/*.node; do
    ! readelf -d "$file" | grep -Eq 'RPATH|RUNPATH' || fail "$file has a run path: $(readelf -d "$file" | grep -E 'RPATH|RUNPATH')"
    ! grep -qF -e "$build" -e "$PWD" "$file" || fail "$file names the build machine's folders"
done

# What the end-to-end run needs from the build tree, taken before the tree goes away.
cp "$build/tests/tilepush-test-receiver" "$work/receiver"

step "the installed files alone (the build tree moved away)"
mv "$build" "$away"
bin="$root/usr/bin"
declare -A path=([quelt-widgets]="$bin/quelt-widgets" [earwatch]="$root/usr/$helpers/earwatch"
                 [soundtap]="$root/usr/$helpers/soundtap")

for program in quelt-widgets earwatch soundtap; do
    "${path[$program]}" --help >"$work/out" 2>"$work/err" || fail "$program --help failed"
    grep -q "^usage: $program" "$work/out" && [ ! -s "$work/err" ] || fail "$program --help: no usage on standard output"
    [ "$("${path[$program]}" --version)" = "$program $version" ] || fail "$program --version is not $version"
    # Its manual page, made from that help: it reads without a complaint and shows the synopsis.
    page="$root/usr/share/man/man1/$program.1.gz"
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/page" 2>"$work/page.err" ||
        fail "man $program failed: $(cat "$work/page.err")"
    [ ! -s "$work/page.err" ] || fail "man $program complains: $(cat "$work/page.err")"
    synopsis=$(head -n 1 "$work/out"); synopsis=${synopsis#usage: }
    grep -qF -- "       $synopsis" "$work/page" || fail "the manual page of $program lacks its synopsis: $synopsis"
    status=0; "${path[$program]}" --no-such-option >"$work/out" 2>"$work/err" || status=$?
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
"${path[earwatch]}" <"$work/earwatch.in" >"$work/earwatch.out" 2>"$work/earwatch.err" &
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
"${path[soundtap]}" <"$work/soundtap.in" >"$work/soundtap.out" 2>"$work/soundtap.err" &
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
