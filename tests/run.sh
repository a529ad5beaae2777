#!/usr/bin/env bash
# Installs what the tests need (Debian packages, as root), builds the program
# plainly and with sanitizers, and runs the unit and black-box tests on both.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ libgtest-dev python3 python3-pytest p7zip-full figlet adb fastboot procps)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Debian's Python holds pytest, whatever else is first on PATH.
python=/usr/bin/python3

run_suite() {  # build folder, extra cmake options...
  local build=$1; shift
  cmake -S . -B "$build" -G Ninja "$@" >/dev/null
  cmake --build "$build"
  (cd "$build" && ctest --output-on-failure)
  VANTREL_BUILD="$PWD/$build" "$python" -m pytest -q -p no:cacheprovider tests/blackbox
}

echo "== native build"
run_suite build
echo "== native build with AddressSanitizer and UndefinedBehaviorSanitizer"
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON
