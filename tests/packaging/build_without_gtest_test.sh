#!/bin/sh
# Configures the source tree as if GoogleTest were not installed: by default the tests are switched
# off with a message and the program builds; asking for the tests fails at configure time.
# Usage: build_without_gtest_test.sh SOURCE_DIR
set -eu
source=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kovalix-nogtest-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake -S "$source" -B "$work/auto" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DKOVALIX_BUILD_BENCHMARKS=OFF >"$work/auto.log" 2>&1
grep -q "GoogleTest not found: the tests are off" "$work/auto.log" || { cat "$work/auto.log"; exit 1; }
cmake --build "$work/auto" --target kovalix -j 4 >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
"$work/auto/driver/kovalix" --version >/dev/null

if cmake -S "$source" -B "$work/on" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DKOVALIX_BUILD_BENCHMARKS=OFF -DKOVALIX_BUILD_TESTS=ON >"$work/on.log" 2>&1; then
  echo "configuring with KOVALIX_BUILD_TESTS=ON succeeded without GoogleTest"
  exit 1
fi
grep -q "The tests need GoogleTest" "$work/on.log" || { cat "$work/on.log"; exit 1; }
