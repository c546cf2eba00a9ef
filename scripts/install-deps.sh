#!/usr/bin/env bash
# Installs every system package the build, the demo and the tests need (Debian 12).
# Safe to run again: apt skips what is already there. Runs as root, or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev nlohmann-json3-dev
  libhowardhinnant-date-dev libdate-tz3 tzdata
  libicu-dev libcpp-httplib-dev libmicrohttpd-dev libssl-dev zlib1g-dev libbrotli-dev
  libpulse-dev pulseaudio pulseaudio-utils sox
  pipewire pipewire-pulse wireplumber pipewire-bin
  chromium
  hyperfine time curl
  dpkg-dev file lintian
  nghttp2-server
  clang-16 libclang-rt-16-dev clang-format
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Node.js and npm come with the machine; never install Debian's npm (it conflicts).
command -v node >/dev/null || { echo "node is required (Node.js 20 or newer)" >&2; exit 1; }
