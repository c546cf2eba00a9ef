#!/usr/bin/env bash
# Installs the system packages (Debian 12) that a job needs. Safe to run again: apt skips what is
# already there. Runs as root, or through sudo.
#
#   bash scripts/install-deps.sh                 the demo's: a compiler, CMake, Ninja and the
#                                                libraries the programs link
#   bash scripts/install-deps.sh --tests         that, and what the tests, benchmarks, fuzzers
#                                                and the package test need
#   bash scripts/install-deps.sh --list [--tests]   print the set, install nothing
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/user-units.sh

# Building the programs and running the demo (its smoke check asks the host with curl).
demo_packages=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev nlohmann-json3-dev
  libhowardhinnant-date-dev libdate-tz3 tzdata
  libicu-dev libcpp-httplib-dev libmicrohttpd-dev libssl-dev zlib1g-dev libbrotli-dev
  libpulse-dev
  curl
)
# The test bench: test and benchmark libraries, both audio servers and their clients, the browser,
# benchmark tools, the HTTP/2 test server, the fuzzers' compiler, the formatter and the package's
# checks.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  pulseaudio pulseaudio-utils sox
  pipewire pipewire-pulse wireplumber pipewire-bin
  chromium
  hyperfine time
  dpkg-dev file lintian
  nghttp2-server
  clang-16 libclang-rt-16-dev clang-format
)

list=false
packages=("${demo_packages[@]}")
for argument in "$@"; do
  case "$argument" in
    --list) list=true ;;
    --tests) packages+=("${test_packages[@]}") ;;
    *) echo "install-deps.sh: unknown option '$argument' (--tests, --list)" >&2; exit 2 ;;
  esac
done
if $list; then printf '%s\n' "${packages[@]}"; exit 0; fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  units=/etc/systemd/user
  before=$(user_unit_links "$units")
  "${sudo_cmd[@]}" apt-get update -q
  status=0
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" || status=$?
  # The machine's audio set-up stays as it was, also after a failed install: the tests start their
  # servers privately.
  "${sudo_cmd[@]}" bash -c 'source scripts/user-units.sh && remove_new_user_unit_links "$1" "$2"' _ "$units" "$before"
  [ "$status" = 0 ] || exit "$status"
fi

# Node.js and npm come with the machine; never install Debian's npm (it conflicts).
command -v node >/dev/null || { echo "node is required (Node.js 20 or newer)" >&2; exit 1; }
