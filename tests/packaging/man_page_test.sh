#!/bin/sh
# Installs the built tree into a fresh prefix and renders the installed manual page with groff, or
# with man when groff is missing; any warning fails, and so, with groff, does a line wider than an
# 80-column terminal (an example line that the page cannot wrap). Exits 77 (skipped) when neither
# is there.
# Usage: man_page_test.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kovalix-man-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
page="$work/prefix/share/man/man1/kovalix.1"
if command -v groff >/dev/null 2>&1; then
  LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -P-cbou "$page" >"$work/rendered" 2>"$work/warnings"
elif command -v man >/dev/null 2>&1; then
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$work/rendered" 2>"$work/warnings"
else
  echo "<CTestLabel>skipped: neither groff nor man is installed, the manual page is not rendered</CTestLabel>"
  exit 77
fi
if [ -s "$work/warnings" ]; then
  cat "$work/warnings"
  exit 1
fi
if command -v groff >/dev/null 2>&1; then
  # In ASCII every column is one byte.
  LC_ALL=C groff -man -Tascii -P-cbou "$page" 2>/dev/null | awk '
    length($0) > 80 { printf "line %d of the rendered page is %d columns wide:\n%s\n", NR, length($0), $0; wide = 1 }
    END { exit wide }'
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -q "^$section" "$work/rendered" || { echo "no $section section in the rendered page"; exit 1; }
done
sed -n '/^NAME/,/^DESCRIPTION/p' "$work/rendered"
