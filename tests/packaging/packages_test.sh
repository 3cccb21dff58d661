#!/bin/sh
# Builds the .tar.gz and the .deb package of the built tree with cpack and checks that each holds
# the program, the manual page and the documentation, and the .deb's control fields. The .deb is
# skipped (exit 77, after the .tar.gz has passed) when dpkg-deb or dpkg-shlibdeps is missing.
# Usage: packages_test.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kovalix-packages-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Every file that the packages must hold, below the package's root.
wanted="bin/kovalix share/man/man1/kovalix.1 share/doc/kovalix/README.md share/doc/kovalix/LICENSE"

expect_files() {
  for file in $wanted; do
    grep -q "$1$file\$" "$2" || { echo "$3 lacks $file:"; cat "$2"; exit 1; }
  done
}

cpack --config "$build/CPackConfig.cmake" -G TGZ -B "$work/tgz" >/dev/null
tarball="$work/tgz/kovalix-$version-Linux.tar.gz"
tar -tzf "$tarball" >"$work/tgz.list"
expect_files "kovalix-$version-Linux/" "$work/tgz.list" "$tarball"
echo "tar.gz: $(grep -v '/$' "$work/tgz.list" | tr '\n' ' ')"

if ! command -v dpkg-deb >/dev/null 2>&1 || ! command -v dpkg-shlibdeps >/dev/null 2>&1; then
  echo "dpkg-deb or dpkg-shlibdeps is missing: no .deb is built"
  exit 77
fi
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >/dev/null
deb=$(ls "$work/deb"/kovalix_"$version"_*.deb)
dpkg-deb -c "$deb" | awk '{ print $NF }' >"$work/deb.list"
expect_files "^\./usr/" "$work/deb.list" "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kovalix ] || { echo "Package: $(field Package)"; exit 1; }
[ "$(field Version)" = "$version" ] || { echo "Version: $(field Version)"; exit 1; }
[ -n "$(field Maintainer)" ] || { echo "no Maintainer"; exit 1; }
case "$(field Depends)" in
  *libc6*libstdc++6* | *libstdc++6*libc6*) ;;
  *) echo "Depends does not name libc6 and libstdc++6: $(field Depends)"; exit 1 ;;
esac
dpkg-deb -f "$deb" Package Version Architecture Maintainer Depends Section Description
