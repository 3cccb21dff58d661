#!/bin/sh
# Installs the built tree as the package does (prefix /usr) into a fresh root. First runs the
# service's command line as systemd would give it for one area, its variables from an area file of
# the example's form pointed at a fresh tree, and the unit's log and journal moved below the root:
# the import must move the listed file and write both. Then has systemd-analyze verify the units
# there as a board sets them up: kovalix@.service and kovalix@.timer for one area, with the example
# area file as its file in /etc/kovalix, and the example .path unit; any message fails. The root
# gets the host's targets and slices, which units are ordered against. Exits 77 (skipped, after the
# command line has passed) without systemd-analyze.
# Usage: systemd_units_test.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kovalix-units-XXXXXX")
trap 'rm -rf "$work"' EXIT

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
units="$root/usr/lib/systemd/system"
examples="$root/usr/share/doc/kovalix/examples"

# The area file's variables as systemd reads them: plain values, which a shell reads the same.
tree="$work/tree"
mkdir -p "$tree/in" "$tree/out" "$work/log" "$work/lib"
printf 'UPLOAD.ZIP   AN UPLOAD\r\n' >"$tree/in/FILES.BBS"
echo "an upload" >"$tree/in/upload.zip"
sed -e "s|^INPUTDIR=.*|INPUTDIR=$tree/in|" -e "s|^OUTPUTDIR=.*|OUTPUTDIR=$tree/out|" \
  -e "s|^READMASTER=.*|READMASTER=$tree/MASTER.DIR|" -e "s|^KOVALIX_OPTIONS=.*|KOVALIX_OPTIONS=\"--keep-lines --sync\"|" \
  "$examples/area.conf" >"$work/area.conf"
. "$work/area.conf"
command=$(sed -n 's/^ExecStart=//p' "$units/kovalix@.service" |
  sed -e 's/%i/tictemp/g' -e "s|/var/log/kovalix/|$work/log/|g" -e "s|/var/lib/kovalix/|$work/lib/|g")
# $NAME splits into words and ${NAME} is one word, in systemd and, for these values, in the shell.
eval "set -- $command"
[ "$1" = kovalix ] || { echo "ExecStart runs $1, not kovalix"; exit 1; }
shift
status=0
"$root/usr/bin/kovalix" "$@" >/dev/null || status=$?
[ "$status" -eq 0 ] || { echo "the service's command line ended with $status: $command"; exit 1; }
[ -f "$tree/out/UPLOAD.ZIP" ] && [ ! -e "$tree/in/upload.zip" ] || { echo "the service's run moved nothing"; exit 1; }
grep -q ': start: ' "$work/log/tictemp.log" || { echo "the service's run wrote no log"; exit 1; }
[ -s "$work/lib/tictemp.journal" ] || { echo "the service's run wrote no journal"; exit 1; }

if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "<CTestLabel>skipped: systemd-analyze is missing, the units are not verified</CTestLabel>"
  exit 77
fi
cp /usr/lib/systemd/system/*.target /usr/lib/systemd/system/*.slice "$units/"
mkdir -p "$root/etc/kovalix" "$root/etc/systemd/system"
cp "$examples/area.conf" "$root/etc/kovalix/tictemp.conf"
cp "$examples/kovalix@tictemp.path" "$root/etc/systemd/system/"
# The manual page that Documentation= names is looked up where it was installed, when man is there.
man=no
if command -v man >/dev/null 2>&1; then man=yes; fi
status=0
MANPATH="$root/usr/share/man" systemd-analyze verify --root="$root" --man="$man" \
  kovalix@tictemp.service kovalix@tictemp.timer kovalix@tictemp.path >"$work/messages" 2>&1 || status=$?
if [ "$status" -ne 0 ] || [ -s "$work/messages" ]; then
  cat "$work/messages"
  exit 1
fi
echo "ran: kovalix $*"
echo "verified: kovalix@tictemp.service kovalix@tictemp.timer kovalix@tictemp.path (man page: $man)"
