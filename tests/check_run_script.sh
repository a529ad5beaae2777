#!/usr/bin/env bash
# Runs vantrel.sh in a fresh copy of the source tree, as a newcomer would,
# with a recording apt-get first on the search path: with a tool missing it
# names the package (not root) or installs it (root) and builds nothing; with
# all there it installs nothing, builds once, and the second run starts the
# program at once. "README" has no extension: the program skips it, shows
# its summary and waits for a key.
set -euo pipefail
source_tree=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
clone=$work/clone
mkdir "$clone"
tar -C "$source_tree" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$clone" -xf -
chmod -R a+rX "$clone"  # the first run is by another user

fail() { echo "check_run_script: $*" >&2; exit 1; }

apt_log=$work/apt-get.log
fake=$work/fake
mkdir "$fake"
# It installs nothing: its install fails.
printf '#!/bin/sh\necho "$*" >>%s\n[ "$1" != install ]\n' "$apt_log" >"$fake/apt-get"
chmod 755 "$fake/apt-get"
# The system's commands less 7za, with the recording apt-get.
without_7za=$work/without-7za
mkdir "$without_7za"
for command in /usr/bin/*; do
  case ${command##*/} in 7za | apt-get) ;; *) ln -s "$command" "$without_7za/" ;; esac
done
ln -s "$fake/apt-get" "$without_7za/apt-get"

status=0
PATH=$without_7za setpriv --reuid=nobody --regid=nogroup --clear-groups \
  "$clone/vantrel.sh" README </dev/null >"$work/out" 2>&1 || status=$?
[ "$status" = 1 ] || { cat "$work/out"; fail "not root, a tool missing: exit status $status, not 1"; }
grep -q 'sudo apt-get install p7zip-full$' "$work/out" || { cat "$work/out"; fail "not root: no install command for p7zip-full"; }
[ ! -e "$apt_log" ] || fail "not root: apt-get was run"

status=0
PATH=$without_7za "$clone/vantrel.sh" README </dev/null >"$work/out" 2>&1 || status=$?
[ "$status" != 0 ] || fail "root: a failed install was not reported"
[ "$(sed -n 1p "$apt_log")" = "update -qq" ] || { cat "$apt_log"; fail "root: no apt-get update first"; }
[[ $(sed -n 2p "$apt_log") =~ ^install\ .*\ p7zip-full$ ]] || { cat "$apt_log"; fail "root: p7zip-full not installed"; }
[ ! -e "$clone/build-release" ] || fail "a build was started though the install failed"
rm "$apt_log"

status=0
printf '\n' | PATH="$fake:$PATH" "$clone/vantrel.sh" README >"$work/first" 2>&1 || status=$?
[ "$status" = 0 ] || { cat "$work/first"; fail "first run: exit status $status"; }
grep -q 'Installed APKs: 0' "$work/first" || { cat "$work/first"; fail "first run: the program did not run"; }
program=$clone/build-release/vantrel
[ -x "$program" ] || fail "first run: no $program"
[ ! -e "$apt_log" ] || fail "apt-get was run with nothing missing"

built=$(stat -c %y "$program")
status=0
printf '\n' | PATH="$fake:$PATH" "$clone/vantrel.sh" README >"$work/second" 2>&1 || status=$?
[ "$status" = 0 ] || { cat "$work/second"; fail "second run: exit status $status"; }
printf '\n' | "$program" README >"$work/direct" 2>&1
cmp -s "$work/second" "$work/direct" || { diff "$work/direct" "$work/second" || true; fail "second run printed more than the program"; }
[ "$(stat -c %y "$program")" = "$built" ] || fail "second run rewrote the program"
[ ! -e "$apt_log" ] || fail "apt-get was run with nothing missing"
echo "check_run_script: vantrel.sh installs, builds once and runs"
