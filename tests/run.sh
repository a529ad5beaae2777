#!/usr/bin/env bash
# Installs what the tests need (Debian packages, as root), builds the program
# plainly and with sanitizers, runs the unit and black-box tests on both, the
# long run on the plain build, and each fuzz target for a bounded time; checks
# the run script, the Debian package and the Windows cross-build.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ libgtest-dev python3 python3-pytest p7zip-full figlet adb fastboot
          procps clang libclang-rt-14-dev g++-mingw-w64-x86-64 wine wine64 locales dpkg-dev
          nlohmann-json3-dev lintian bash-completion desktop-file-utils shared-mime-info libglib2.0-bin)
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

run_suite() {  # build folder, pytest marker expression, extra cmake options...
  local build=$1 markers=$2; shift 2
  # The unit tests' long run goes where the black-box tests' goes.
  local skip=()
  [[ $markers == *"not longrun"* ]] && skip=(-LE longrun)
  cmake -S . -B "$build" -G Ninja "$@" >/dev/null
  cmake --build "$build"
  (cd "$build" && ctest --output-on-failure --no-tests=error "${skip[@]}")
  VANTREL_BUILD="$PWD/$build" "$python" -m pytest -q -p no:cacheprovider -m "$markers" tests/blackbox
}

echo "== the simulated phone, against the real adb client"
"$python" -m pytest -q -p no:cacheprovider tests/phone

echo "== native build, with the long run"
run_suite build ""
echo "== Debian package"
tests/check_deb.sh build
echo "== run script in a fresh copy of the tree"
tests/check_run_script.sh
echo "== native build with AddressSanitizer and UndefinedBehaviorSanitizer"
run_suite build-asan "not longrun" -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON

echo "== fuzz targets"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVANTREL_FUZZ=ON -DVANTREL_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz
for seeds in tests/fuzz/seeds/*/; do
  target=$(basename "$seeds")_fuzz
  corpus=build-fuzz/corpus/$(basename "$seeds")
  mkdir -p "$corpus"
  echo "-- $target"
  # New inputs go to the build folder; a finding is saved there and fails the run.
  build-fuzz/"$target" -max_total_time=8 -print_final_stats=0 -artifact_prefix=build-fuzz/"$target"- \
    "$corpus" "$seeds" 2>build-fuzz/"$target".log || { tail -n 40 build-fuzz/"$target".log; exit 1; }
  tail -n 1 build-fuzz/"$target".log
done

echo "== cross-build configured without the MinGW-w64 compiler"
# Only the system's commands less the compiler are on the search path.
hidden=$(mktemp -d)
for command in /usr/bin/*; do
  case ${command##*/} in x86_64-w64-mingw32-*) ;; *) ln -s "$command" "$hidden/" ;; esac
done
if PATH=$hidden cmake -S . -B "$hidden/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
     >"$hidden/log" 2>&1 || ! grep -q 'apt-get install g++-mingw-w64-x86-64' "$hidden/log"; then
  cat "$hidden/log"; echo "no plain message for a missing MinGW-w64 compiler"; exit 1
fi
rm -rf "$hidden"

echo "== Windows build under Wine"
started=$SECONDS
export WINEDEBUG=-all LC_ALL=C.UTF-8
# Wine maps a page of its own at a fixed address in every process; with the
# address space laid out at random, now and then a tool's process finds it
# taken and dies before it starts ("failed to map the shared user data").
# Wine and all it starts run with a fixed layout where the kernel allows it.
fixed=()
setarch "$(uname -m)" -R true 2>/dev/null && fixed=(setarch "$(uname -m)" -R)
# Wine gives code page 936 under this locale: the GBK output is tested there.
locale -a | grep -qix 'zh_CN.utf8' || localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build-win
cmake --build build-win --target package >/dev/null
# One Wine session for all runs, started without any of our pipes (Wine's
# helper processes would hold them open); the first start makes the prefix.
"${fixed[@]}" wineserver -p10 </dev/null >/dev/null 2>&1 || true
WINEDLLOVERRIDES="mscoree,mshtml=" "${fixed[@]}" wine cmd /c exit </dev/null >/dev/null 2>&1
(cd build-win && "${fixed[@]}" ctest --output-on-failure --no-tests=error)
VANTREL_TARGET=wine VANTREL_BUILD="$PWD/build-win" "${fixed[@]}" "$python" -m pytest -q -p no:cacheprovider tests/blackbox
"$python" tests/check_windows_build.py build-win
echo "Windows stage: $((SECONDS - started)) s; release archive: build-win/vantrel-2.9-win64.zip"
