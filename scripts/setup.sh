#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache
  libboost-dev libcli11-dev bison flex
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libz3-dev
  libeigen3-dev nlohmann-json3-dev
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
