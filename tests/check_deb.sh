#!/usr/bin/env bash
# Makes the Debian package from a native build folder and checks it: lintian
# finds no error and nothing about the copyright or licence in it; unpacked,
# without installing it: control fields, layout and links, the manual page,
# changelog and copyright, the desktop entry and file types that a file
# manager finds, the bash completion as bash-completion loads it, and a run
# of the program through its link on the search path, with the tool double
# as adb.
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

command -v lintian >/dev/null || fail "lintian is not installed (apt-get install lintian)"
# Its warnings are shown; an error fails the check, and so does any tag,
# down to the informational ones, about the copyright or the licence.
lintian --display-info --fail-on error "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
grep -v -e '^running with root privileges' -e '^I: ' "$scratch/lintian.log" || true
[ "${status:-0}" = 0 ] || fail "lintian found errors in $(basename "$deb")"
! grep -iE 'copyright|licen[cs]e' "$scratch/lintian.log" || fail "lintian has the tags above about the copyright file"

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
  link=$scratch/usr/lib/vantrel/bin/$name
  [ -L "$link" ] && [ "$(realpath -ms "$(dirname "$link")/$(readlink "$link")")" = "$scratch/usr/bin/$name" ] ||
    fail "/usr/lib/vantrel/bin/$name does not link /usr/bin/$name"
done
[ "$(readlink -f "$scratch/usr/bin/vantrel")" = "$program" ] || fail "/usr/bin/vantrel does not lead to the program"

doc=$scratch/usr/share/doc/vantrel
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "no machine-readable /usr/share/doc/vantrel/copyright"
[ "$(sed -n '/^Files: \*$/,/^$/s/^License: //p' "$doc/copyright")" = Apache-2.0 ] ||
  fail "the copyright file does not give the program's own files the licence Apache-2.0"
zcat "$doc/changelog.gz" >"$scratch/changelog" || fail "no /usr/share/doc/vantrel/changelog.gz"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's latest entry is not for version $version"
manual=$scratch/usr/share/man/man1/vantrel.1.gz
zcat "$manual" >"$scratch/vantrel.1" || fail "no manual page /usr/share/man/man1/vantrel.1.gz"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
  grep -qx "\.SH $section" "$scratch/vantrel.1" || fail "the manual page has no $section section"
done
for name in ANDROID_SERIAL TMPDIR; do
  grep -qx "\.B $name" "$scratch/vantrel.1" || fail "the manual page does not explain $name"
done

# "Open with Vantrel": the desktop entry is valid, and once the MIME and
# desktop databases are made as the triggers of shared-mime-info and
# desktop-file-utils make them on installing, GIO (what GNOME's file manager
# asks) takes an APK and each bundle, each a ZIP archive, for a type that
# the entry opens, with the program found on the search path.
for tool in desktop-file-validate update-desktop-database update-mime-database gio; do
  command -v $tool >/dev/null || fail "$tool is not installed (apt-get install desktop-file-utils shared-mime-info libglib2.0-bin)"
done
share=$scratch/usr/share
desktop-file-validate "$share/applications/vantrel.desktop" || fail "desktop-file-validate finds fault with vantrel.desktop"
grep -qx 'Exec=vantrel %F' "$share/applications/vantrel.desktop" && grep -qx 'Terminal=true' "$share/applications/vantrel.desktop" ||
  fail "vantrel.desktop does not start 'vantrel %F' in a terminal"
update-mime-database "$share/mime" >/dev/null 2>&1
update-desktop-database "$share/applications"
mkdir "$scratch/opened" "$scratch/config" "$scratch/home"
(cd "$scratch/opened" && python3 -c 'import sys, zipfile; [zipfile.ZipFile(n, "w").writestr("a", "") for n in sys.argv[1:]]' \
  app.apk game.xapk set.apks mirror.apkm)
desktop() { PATH=$scratch/usr/bin:$PATH XDG_DATA_DIRS=$share:/usr/share XDG_DATA_HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config "$@"; }
while read -r name type; do
  got=$(desktop gio info -a standard::content-type "$scratch/opened/$name" | sed -n 's/^ *standard::content-type: //p')
  [ "$got" = "$type" ] || fail "GIO takes $name for $got, not $type"
  desktop gio mime "$type" | grep -x $'\tvantrel.desktop' >/dev/null || fail "no Open with Vantrel for $type"
  # So that what opens ZIP archives is offered for the bundles too.
  [[ $type != */x-* ]] || grep -qx "$type application/zip" "$share/mime/subclasses" ||
    fail "$type is no kind of application/zip"
done <<'END'
app.apk application/vnd.android.package-archive
game.xapk application/x-xapk
set.apks application/x-apks
mirror.apkm application/x-apkm
END

# The completion, loaded by bash-completion, with a stub adb on the search
# path: the words offered for a command line that ends where TAB is pressed.
completion=$scratch/usr/share/bash-completion/completions/vantrel
[ -f "$completion" ] || fail "no bash completion /usr/share/bash-completion/completions/vantrel"
[ -f /usr/share/bash-completion/bash_completion ] || fail "bash-completion is not installed"
mkdir -p "$scratch/stub" "$scratch/files/album.d"
cat >"$scratch/stub/adb" <<'END'
#!/bin/sh
printf 'List of devices attached\nR58M1\tdevice\n192.168.1.7:5555\tunauthorized\n\n'
END
chmod +x "$scratch/stub/adb"
touch "$scratch/files/photo.jpg" "$scratch/files/with space.txt" "$scratch/files/-odd.jpg"
offered() {
  (cd "$scratch/files" && PATH=$scratch/stub:$PATH bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    function=$(complete -p vantrel | awk "{ print \$(NF - 1) }")
    COMP_LINE=$2 COMP_POINT=${#2}
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    "$function" vantrel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd "|"' _ "$completion" "$1")
}
# command line = what is offered, sorted, separated by |
while IFS='=' read -r line expected; do
  got=$(offered "$line")
  [ "$got" = "$expected" ] || fail "completing '$line' offers '$got', not '$expected'"
done <<'END'
vantrel -s =192.168.1.7:5555|R58M1
vantrel -g -s R=R58M1
vantrel --d=--downgrade|--dry-run
vantrel --=--|--all-devices|--bypass-low-target-sdk-block|--code|--connect|--downgrade|--dry-run|--grant|--help|--jobs|--pair|--reboot|--replace|--report|--server|--sync|--to|--user|--verify|--version
vantrel -=--|--all-devices|--bypass-low-target-sdk-block|--code|--connect|--downgrade|--dry-run|--grant|--help|--jobs|--pair|--reboot|--replace|--report|--server|--sync|--to|--user|--verify|--version|-g|-h|-s
vantrel --pair =qr
vantrel --pair 192.168.1.9:37015 --code =
vantrel --connect =
vantrel --r=--reboot|--replace|--report
vantrel --report a=album.d
vantrel =-odd.jpg|album.d|photo.jpg|with space.txt
vantrel -g w=with space.txt
vantrel -- -=-odd.jpg
vantrel --to -s =-odd.jpg|album.d|photo.jpg|with space.txt
vantrel --user =
vantrel --server =
vantrel --server lab2:5037 --jobs =
vantrel --server lab2:5037 -s =192.168.1.7:5555|R58M1
END

hex() { printf %s "$1" | od -An -tx1 -v | tr -d ' \n'; }
rm "$scratch/usr/lib/vantrel/bin/adb"
cp "$build/tool_double" "$scratch/usr/lib/vantrel/bin/adb"
log=$scratch/calls.log
status=0
printf '\n' | VANTREL_DOUBLE_LOG=$log PATH="$scratch/usr/bin:$PATH" vantrel some.apk >"$scratch/out.txt" || status=$?
[ "$status" = 0 ] || { cat "$scratch/out.txt"; fail "the unpacked program exited with $status"; }
# Two calls, the device listing and "adb -d install some.apk", made in the
# tools folder beside the real file, each started by the program itself.
tools=$(hex "$scratch/usr/lib/vantrel/bin")
expected=$(printf 'adb\t%s %s\t-\t%s\t%s\nadb\t%s %s\t-\t%s\t%s' "$(hex devices)" "$(hex -l)" "$tools" \
           "$(hex vantrel)" "$(hex -d) $(hex install)" "$(hex some.apk)" "$tools" "$(hex vantrel)")
[ "$(cat "$log")" = "$expected" ] || { cat "$log"; fail "the double did not record 'adb devices -l' and 'adb -d install some.apk' in /usr/lib/vantrel/bin"; }
echo "check_deb: $(basename "$deb") is sound"
