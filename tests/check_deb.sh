#!/usr/bin/env bash
# Makes the Debian package from a native build folder and checks it unpacked,
# without installing it: control fields, layout and links, and a run of the
# program through its link on the search path, with the tool double as adb.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/vantrel_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
dpkg-deb -x "$deb" "$scratch"

fail() { echo "check_deb: $*" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vantrel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
for name in Maintainer Section Description; do
  [ -n "$(field "$name")" ] || fail "no $name"
done
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>'"
depends=", $(field Depends),"
for package in adb fastboot p7zip-full libc6 libstdc++6; do
  [[ $depends =~ ,\ "$package"[\ ,] ]] || fail "Depends lacks $package: $depends"
done

program=$scratch/usr/lib/vantrel/vantrel
[ -f "$program" ] && [ ! -L "$program" ] && [ -x "$program" ] || fail "no program file at /usr/lib/vantrel/vantrel"
for name in adb fastboot 7za; do
  [ "$(readlink "$scratch/usr/lib/vantrel/bin/$name")" = "/usr/bin/$name" ] ||
    fail "/usr/lib/vantrel/bin/$name does not link /usr/bin/$name"
done
[ "$(readlink -f "$scratch/usr/bin/vantrel")" = "$program" ] || fail "/usr/bin/vantrel does not lead to the program"

hex() { printf %s "$1" | od -An -tx1 -v | tr -d ' \n'; }
rm "$scratch/usr/lib/vantrel/bin/adb"
cp "$build/tool_double" "$scratch/usr/lib/vantrel/bin/adb"
log=$scratch/calls.log
status=0
printf '\n' | VANTREL_DOUBLE_LOG=$log PATH="$scratch/usr/bin:$PATH" vantrel some.apk >"$scratch/out.txt" || status=$?
[ "$status" = 0 ] || { cat "$scratch/out.txt"; fail "the unpacked program exited with $status"; }
# Two calls, the device listing and "adb install some.apk", made in the tools
# folder beside the real file.
tools=$(hex "$scratch/usr/lib/vantrel/bin")
expected=$(printf 'adb\t%s %s\t-\t%s\nadb\t%s %s\t-\t%s' "$(hex devices)" "$(hex -l)" "$tools" \
           "$(hex install)" "$(hex some.apk)" "$tools")
[ "$(cat "$log")" = "$expected" ] || { cat "$log"; fail "the double did not record 'adb devices -l' and 'adb install some.apk' in /usr/lib/vantrel/bin"; }
echo "check_deb: $(basename "$deb") is sound"
