#!/bin/sh
# Has logrotate rotate a log by the installed logrotate file, pointed at a fresh directory: the
# log is renamed away, not compressed yet, and no new one is made; the next run of the program
# makes its own, with its start line. Exits 77 (skipped) without logrotate.
# Usage: logrotate_test.sh BUILD_DIR
set -eu
build=$1
logrotate=$(command -v logrotate || command -v /usr/sbin/logrotate || true)
if [ -z "$logrotate" ]; then
  echo "<CTestLabel>skipped: logrotate is missing, the logrotate file is not tried</CTestLabel>"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kovalix-logrotate-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
logs="$work/log/kovalix"
mkdir -p "$logs" "$work/in" "$work/out"
sed "s|/var/log/kovalix/|$logs/|" "$work/prefix/etc/logrotate.d/kovalix" >"$work/logrotate.conf"
grep -q "^$logs/\*\.log " "$work/logrotate.conf" || { echo "the logrotate file names no /var/log/kovalix/*.log"; exit 1; }
echo "a line of an earlier run" >"$logs/tictemp.log"
"$logrotate" --force --state "$work/state" "$work/logrotate.conf"
[ "$(cat "$logs/tictemp.log.1")" = "a line of an earlier run" ] || { echo "the log was not renamed to tictemp.log.1"; ls -l "$logs"; exit 1; }
[ ! -e "$logs/tictemp.log" ] || { echo "logrotate made a new log itself"; exit 1; }
: >"$work/in/FILES.BBS"
"$work/prefix/bin/kovalix" --log "$logs/tictemp.log" "$work/in" "$work/out" "$work/MASTER.DIR" 44 004 >/dev/null
grep -q 'kovalix\[[0-9]*\]: start: ' "$logs/tictemp.log" || { echo "the next run's log has no start line"; exit 1; }
echo "rotated: $(ls "$logs" | tr '\n' ' ')"
