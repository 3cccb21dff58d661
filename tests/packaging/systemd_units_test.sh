#!/bin/sh
# Installs the built tree as the package does (prefix /usr) into a fresh root and has
# systemd-analyze verify the units there as a board sets them up: kovalix@.service and
# kovalix@.timer for one area, with the example area file as its file in /etc/kovalix, and the
# example .path unit; any message fails. The root gets the host's targets and slices, which units
# are ordered against. Exits 77 (skipped) without systemd-analyze.
# Usage: systemd_units_test.sh BUILD_DIR
set -eu
build=$1
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "<CTestLabel>skipped: systemd-analyze is missing, the units are not verified</CTestLabel>"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kovalix-units-XXXXXX")
trap 'rm -rf "$work"' EXIT

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
examples="$root/usr/share/doc/kovalix/examples"
cp /usr/lib/systemd/system/*.target /usr/lib/systemd/system/*.slice "$root/usr/lib/systemd/system/"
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
echo "verified: kovalix@tictemp.service kovalix@tictemp.timer kovalix@tictemp.path (man page: $man)"
