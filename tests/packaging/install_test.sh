#!/bin/sh
# Installs the built tree into a fresh prefix: the program, the manual page, the documentation with
# its examples, the systemd units and the logrotate file land in their directories, and nothing
# else is installed.
# Usage: install_test.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kovalix-install-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cd "$work/prefix"
find . -type f | sort >"$work/installed"
cat >"$work/expected" <<LIST
./bin/kovalix
./etc/logrotate.d/kovalix
./lib/systemd/system/kovalix@.service
./lib/systemd/system/kovalix@.timer
./share/doc/kovalix/LICENSE
./share/doc/kovalix/README.md
./share/doc/kovalix/examples/area.conf
./share/doc/kovalix/examples/kovalix@tictemp.path
./share/man/man1/kovalix.1
LIST
diff -u "$work/expected" "$work/installed"

[ -x bin/kovalix ] || { echo "bin/kovalix is not executable"; exit 1; }
first=$(bin/kovalix --version | head -n 1)
[ "$first" = "kovalix $version" ] || { echo "installed --version says: $first"; exit 1; }
echo "installed: $(tr '\n' ' ' <"$work/installed")"
