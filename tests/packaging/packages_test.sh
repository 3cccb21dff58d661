#!/bin/sh
# Builds the .tar.gz and the .deb package of the built tree with cpack and checks that each holds
# the program, the manual page and the documentation, and the .deb's control fields, its postinst
# (which gives the program CAP_LEASE) and its changelog.
# lintian then checks the .deb as built, and built again for a maintainer with an address: the
# first may only lack that address, the second must be clean. The .deb is skipped (exit 77, after
# the .tar.gz has passed) when dpkg-deb or dpkg-shlibdeps is missing, lintian (exit 77, after the
# rest has passed) when it is missing.
# Usage: packages_test.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kovalix-packages-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Every file that the packages must hold, below the package's root; the .deb holds Debian's files
# besides, with its manual page compressed.
units="lib/systemd/system/kovalix@.service lib/systemd/system/kovalix@.timer
  share/doc/kovalix/examples/area.conf share/doc/kovalix/examples/kovalix@tictemp.path"
wanted="bin/kovalix share/man/man1/kovalix.1 share/doc/kovalix/README.md share/doc/kovalix/LICENSE $units
  etc/logrotate.d/kovalix"
wanted_in_deb="bin/kovalix share/man/man1/kovalix.1.gz share/doc/kovalix/README.md share/doc/kovalix/LICENSE
  share/doc/kovalix/copyright share/doc/kovalix/changelog.gz $units"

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
  echo "<CTestLabel>skipped: dpkg-deb or dpkg-shlibdeps is missing, no .deb is built</CTestLabel>"
  exit 77
fi
# build_deb DIR [CPACK_OPTION...]: builds the .deb into DIR and prints its path.
build_deb() {
  dir=$1
  shift
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$dir" "$@" >/dev/null
  ls "$dir"/kovalix_"$version"_*.deb
}
deb=$(build_deb "$work/deb")
dpkg-deb -c "$deb" | awk '{ print $NF }' >"$work/deb.list"
wanted=$wanted_in_deb expect_files "^\./usr/" "$work/deb.list" "$deb"
# The logrotate file is in /etc itself, the sysop's to change: a conffile.
wanted=logrotate.d/kovalix expect_files "^\./etc/" "$work/deb.list" "$deb"
dpkg-deb -e "$deb" "$work/deb/control"
grep -qx /etc/logrotate.d/kovalix "$work/deb/control/conffiles" || { echo "/etc/logrotate.d/kovalix is no conffile"; exit 1; }
# Its postinst gives the installed program CAP_LEASE, and only on configure.
postinst="$work/deb/control/postinst"
[ -x "$postinst" ] || { echo "the .deb has no executable postinst"; exit 1; }
sh -n "$postinst"
grep -q 'setcap cap_lease+ep /usr/bin/kovalix' "$postinst" || { echo "the postinst sets no CAP_LEASE:"; cat "$postinst"; exit 1; }
[ "$(dpkg-deb -f "$deb" Recommends)" = libcap2-bin ] || { echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"; exit 1; }
dpkg-deb -x "$deb" "$work/deb/root"
top=$(gzip -dc "$work/deb/root/usr/share/doc/kovalix/changelog.gz" | head -n 1)
case "$top" in
  "kovalix ($version) "*) ;;
  *) echo "the changelog's latest entry is not for $version: $top"; exit 1 ;;
esac

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kovalix ] || { echo "Package: $(field Package)"; exit 1; }
[ "$(field Version)" = "$version" ] || { echo "Version: $(field Version)"; exit 1; }
[ -n "$(field Maintainer)" ] || { echo "no Maintainer"; exit 1; }
case "$(field Depends)" in
  *libc6*libstdc++6* | *libstdc++6*libc6*) ;;
  *) echo "Depends does not name libc6 and libstdc++6: $(field Depends)"; exit 1 ;;
esac
dpkg-deb -f "$deb" Package Version Architecture Maintainer Depends Section Description

if ! command -v lintian >/dev/null 2>&1; then
  echo "<CTestLabel>skipped: lintian is missing, the .deb is not checked with it</CTestLabel>"
  exit 77
fi
# lint DEB ALLOWED: lintian's errors and warnings on DEB but the tags named in the pattern ALLOWED.
lint() {
  lintian "$1" 2>/dev/null | grep -E '^[EW]: ' | grep -Ev "^[EW]: kovalix: ($2) " || true
}
# Without a maintainer of its own, the package names the developers with an empty address.
case "$(field Maintainer)" in
  *"<>") allowed="malformed-contact|bogus-mail-host-in-debian-changelog" ;;
  *) allowed="none" ;;
esac
complaints=$(lint "$deb" "$allowed")
[ -z "$complaints" ] || { echo "lintian on $deb:"; echo "$complaints"; exit 1; }
addressed=$(build_deb "$work/addressed" -D "CPACK_DEBIAN_PACKAGE_MAINTAINER=A Sysop <sysop@example.org>")
complaints=$(lint "$addressed" none)
[ -z "$complaints" ] || { echo "lintian on the .deb with a maintainer's address:"; echo "$complaints"; exit 1; }
echo "lintian: no error or warning"
