#!/usr/bin/env bash
# Installs what the tests need (Debian packages, as root; once, a Debian 13
# root with its adb), builds the program plainly and with sanitizers, runs the
# unit and black-box tests on both, the long run on the plain build, and each
# fuzz target for a bounded time; checks the run script, the Debian package
# and the Windows cross-build.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ libgtest-dev python3 python3-pytest p7zip-full figlet adb fastboot
          procps clang libclang-rt-14-dev g++-mingw-w64-x86-64 wine wine64 locales dpkg-dev
          nlohmann-json3-dev lintian bash-completion desktop-file-utils shared-mime-info libglib2.0-bin
          libqrcodegencpp-dev libutf8proc-dev zbar-tools python3-pil debootstrap)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The Windows build compiles the QR code library from Debian's source
# package, which apt-get source fetches: that needs deb-src entries, made
# here like the entries of the release itself where there are none.
if ! apt-get source --print-uris qr-code-generator >/dev/null 2>&1; then
  release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -e "$list" ] || continue
    awk -v release="$release" 'BEGIN { RS = ""; FS = "\n" }
      { types = suites = ""
        for (i = 1; i <= NF; i++) { if ($i ~ /^Types:/) types = $i; if ($i ~ /^Suites:/) suites = $i }
        if (types !~ /[ :]deb( |$)/ || (suites " ") !~ (" " release " ")) next
        for (i = 1; i <= NF; i++) print ($i ~ /^Types:/ ? "Types: deb-src" : $i)
        print "" }' "$list"
  done >/etc/apt/sources.list.d/vantrel-deb-src.sources
  if [ -e /etc/apt/sources.list ]; then
    awk -v release="$release" '$1 == "deb" && ($0 " ") ~ (" " release " ") { sub(/^deb /, "deb-src "); print }' \
      /etc/apt/sources.list >/etc/apt/sources.list.d/vantrel-deb-src.list
  fi
  apt-get update -qq
fi

# Debian 13's adb (34.0.5), which pairs and discovers services, for the
# tests of phones without a cable. It needs a newer C and C++ runtime than
# Debian 12's, so it lives in a minbase Debian 13 root, made once and kept
# (tests/phone/modern_adb.py runs it).
export VANTREL_MODERN_ADB_ROOT=${VANTREL_MODERN_ADB_ROOT:-/var/cache/vantrel/trixie-adb}
if [ ! -e "$VANTREL_MODERN_ADB_ROOT/usr/lib/android-sdk/platform-tools/adb" ]; then
  echo "== a Debian 13 root with its adb, made once in $VANTREL_MODERN_ADB_ROOT"
  making=$VANTREL_MODERN_ADB_ROOT.making
  rm -rf "$making"
  mkdir -p "$making"
  if ! { debootstrap --variant=minbase trixie "$making" &&
         cp /etc/resolv.conf "$making/etc/" &&
         chroot "$making" sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq adb'
       } >"$making.log" 2>&1; then
    tail -n 30 "$making.log"
    echo "could not make the Debian 13 root (is Debian's archive reachable?)"
    exit 1
  fi
  rm -rf "$VANTREL_MODERN_ADB_ROOT"
  mv "$making" "$VANTREL_MODERN_ADB_ROOT"
  rm -f "$making.log"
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
