#!/usr/bin/env bash
# Installs every package the build and the tests need, and nothing that is already there.
# Safe to run again and again: apt-get runs only for packages that are missing.
set -euo pipefail

host_pkgs=(
  cmake ninja-build make g++ clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev zlib1g-dev libjpeg62-turbo-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  openjdk-17-jdk-headless junit4 libhamcrest-java libfreetype-dev fonts-dejavu-core
  libyuv-dev
  g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf qemu-user
)
armhf_pkgs=(libc6:armhf libpng-dev:armhf zlib1g-dev:armhf libgtest-dev:armhf libstdc++6:armhf libjpeg62-turbo-dev:armhf libegl-dev:armhf libgles-dev:armhf)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $SUDO dpkg --add-architecture armhf
  need_update=1
fi
for p in "${host_pkgs[@]}" "${armhf_pkgs[@]}"; do
  is_installed "$p" || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ] && [ -z "${need_update:-}" ]; then
  echo "install-deps: everything is installed"
  exit 0
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
