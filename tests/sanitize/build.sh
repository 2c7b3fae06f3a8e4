#!/usr/bin/env bash
# Configures and builds the sanitizer tree: the unit tests.
# Usage: build.sh CMAKE SOURCE_DIR BUILD_DIR CXX_COMPILER CXX_FLAGS
set -euo pipefail
cmake=$1 source=$2 dir=$3 cxx=$4 flags=$5
log="$dir.log"
if ! { "$cmake" -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$cxx" \
         -DCMAKE_CXX_FLAGS="$flags" && "$cmake" --build "$dir" --target unit_tests; } >"$log" 2>&1; then
  tail -60 "$log"
  exit 1
fi
echo "built with $cxx"
