#!/bin/sh
# Runs one import on a fresh copy of the sample tree (never on the tree itself) and shows what the
# run wrote to the console, what the directories hold afterwards, the master directory file and
# the rewritten FILES.BBS. The copy is kept for a closer look; its path is printed at the end.
#
# Usage: examples/run-sample.sh [path-to-kovalix]   (default: build/driver/kovalix)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
kovalix=${1:-"$here/../build/driver/kovalix"}
if [ ! -x "$kovalix" ]; then
  echo "no kovalix binary at $kovalix; build first: cmake --preset default && cmake --build --preset default -j \"\$(nproc)\"" >&2
  exit 1
fi
kovalix=$(cd "$(dirname "$kovalix")" && pwd)/$(basename "$kovalix")

work=$(mktemp -d "${TMPDIR:-/tmp}/kovalix-sample-XXXXXX")
cp -R "$here/sample/." "$work/"
cd "$work"

# Shows a DOS text: CR LF line ends as plain line ends, the bell as <BEL>.
show() { sed -e 's/\r$//' -e 's/\x07/<BEL>/g' "$1"; echo; }

echo "\$ kovalix IN OUT MASTER.DIR 46 004 > console.txt"
status=0
"$kovalix" IN OUT MASTER.DIR 46 004 > console.txt || status=$?
echo "exit code $status"
echo
echo "== console.txt"
show console.txt
echo "== IN"
ls -l IN
echo
echo "== OUT"
ls -l OUT
echo
echo "== MASTER.DIR"
if [ -e MASTER.DIR ]; then show MASTER.DIR; else echo "(not created)"; echo; fi
echo "== IN/FILES.BBS"
show IN/FILES.BBS
echo "The run's tree is kept in $work"
