#!/usr/bin/env bash
# Overhead benchmark: builds the program (Release) when needed and measures
# it against the floor of the same argument lists started directly. Not part
# of the tests: its figures depend on the machine. Exits non-zero when a goal
# is missed.
# Then the fleet run: one batch on 4 and on 16 simulated phones (behind one
# adb server and four) against one phone and against a shell script's floor;
# then the push run: many small files and one large one to a simulated phone;
# then the sync run: a batch again with --sync;
# then the memory run: 10 000 small files to a simulated phone.
# Usage: bench/run.sh [BLOCKS]   (each block: two runs of each side; default 15)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF >/dev/null
cmake --build "$build" >/dev/null
status=0
/usr/bin/python3 bench/overhead.py "$build/vantrel" "$@" || status=1
echo
/usr/bin/python3 bench/fleet.py "$build/vantrel" || status=1
echo
/usr/bin/python3 bench/push.py "$build/vantrel" || status=1
echo
/usr/bin/python3 bench/sync.py "$build/vantrel" || status=1
echo
/usr/bin/python3 bench/memory.py "$build/vantrel" || status=1
exit $status
