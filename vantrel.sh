#!/usr/bin/env bash
# Builds Vantrel (Release, in build-release/) when it is not built or its
# sources changed, and runs it on the given files; with none, it starts the
# program's interactive mode. What building and running need is installed
# with apt-get where it is missing, which takes root.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$root/build-release

# a command (or a header's path) : the Debian package that brings it
needs=(cmake:cmake ninja:ninja-build g++:g++ /usr/include/nlohmann/json.hpp:nlohmann-json3-dev
       /usr/include/qrcodegen/qrcodegen.hpp:libqrcodegencpp-dev /usr/include/utf8proc.h:libutf8proc-dev
       adb:adb fastboot:fastboot 7za:p7zip-full)
have() {
  case $1 in
    /*) [ -e "$1" ] ;;
    *) command -v "$1" >/dev/null ;;
  esac
}
missing=()
for need in "${needs[@]}"; do
  have "${need%%:*}" || missing+=("${need#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$EUID" -ne 0 ]; then
    echo "Building and running Vantrel needs these Debian packages, which are not installed: ${missing[*]}" >&2
    echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}..."
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 "${missing[@]}" >/dev/null
fi

# Configuring links the system's tools into build-release/bin, so it runs
# again when one of those links is missing or leads nowhere.
configure=false
[ -f "$build/build.ninja" ] || configure=true
for tool in adb fastboot 7za; do
  [ -e "$build/bin/$tool" ] || configure=true
done
if $configure; then
  echo "Configuring the Release build in $build"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF >/dev/null
fi
# A dry run tells whether anything is to be built, without a word when not.
plan=$(ninja -C "$build" -n vantrel 2>&1) || plan=
if [[ $plan != *"ninja: no work to do."* ]]; then
  cmake --build "$build" --target vantrel
fi

exec "$build/vantrel" "$@"
