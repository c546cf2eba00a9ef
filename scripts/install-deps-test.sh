#!/usr/bin/env bash
# The demo installs what it builds with and nothing of the test bench: no browser, fuzzer or its
# compiler, linter, audio server, benchmark tool or test library, neither named in its set nor
# pulled in by what is (apt's own dependency closure, recommendations left out as the install
# leaves them). And what an install enabled for every user's session is taken back, exactly.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/user-units.sh

fail() { echo "install-deps test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Packages of the test bench, by exact name (libpulse0, a library the helpers link, is no server).
bench='^(chromium|chromium-.*|firefox.*|clang|clang-[0-9]+|libclang-rt-.*|clang-format(-[0-9]+)?|lintian|pulseaudio|pulseaudio-utils|pipewire|pipewire-pulse|pipewire-bin|wireplumber|sox|hyperfine|nghttp2-server|libgtest-dev|libgmock-dev|libbenchmark-dev|googletest)$'

mapfile -t demo < <(bash scripts/install-deps.sh --list)
mapfile -t all < <(bash scripts/install-deps.sh --list --tests)
[ "${#demo[@]}" -gt 0 ] || fail "the demo's set is empty"
named=$(printf '%s\n' "${demo[@]}" | grep -E "$bench" || true)
[ -z "$named" ] || fail "the demo's set names the test bench: $named"
for p in chromium clang-16 lintian pulseaudio pipewire-pulse libgtest-dev; do
    printf '%s\n' "${all[@]}" | grep -qx "$p" || fail "--tests does not install $p"
done
for p in "${demo[@]}"; do
    printf '%s\n' "${all[@]}" | grep -qx "$p" || fail "--tests leaves out the demo's $p"
done

if command -v apt-cache >/dev/null; then
    apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
        --no-enhances "${demo[@]}" 2>/dev/null | grep -v '^ ' | sed 's/:.*//' | sort -u >"$work/closure"
    [ -s "$work/closure" ] || fail "apt-cache gave no dependencies"
    pulled=$(grep -E "$bench" "$work/closure" || true)
    [ -z "$pulled" ] || fail "the demo's set pulls in the test bench: $pulled"
fi

# Links before an install stay; those the install made go, wherever they are.
units="$work/user"
mkdir -p "$units/sockets.target.wants" "$units/default.target.wants"
ln -s /usr/lib/systemd/user/kept.socket "$units/sockets.target.wants/kept.socket"
before=$(user_unit_links "$units")
ln -s /usr/lib/systemd/user/pulseaudio.socket "$units/sockets.target.wants/pulseaudio.socket"
ln -s /usr/lib/systemd/user/pipewire-pulse.service "$units/default.target.wants/pipewire-pulse.service"
ln -s /usr/lib/systemd/user/wireplumber.service "$units/pipewire-session-manager.service"
said=$(remove_new_user_unit_links "$units" "$before")
[ "$(user_unit_links "$units")" = "sockets.target.wants/kept.socket" ] ||
    fail "left: $(user_unit_links "$units" | tr '\n' ' ')"
[ "$(grep -c 'left as it was' <<<"$said")" = 3 ] || fail "did not name what it took back: $said"
# Nothing before, nothing made: nothing to do, and a missing folder is no error.
[ -z "$(remove_new_user_unit_links "$work/none" "")" ] || fail "a missing folder gave links"

echo "install-deps test: passed"
