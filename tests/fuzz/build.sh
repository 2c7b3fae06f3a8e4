#!/usr/bin/env bash
# Configures and builds the fuzz tree: the fuzz drivers linked with libFuzzer, with
# AddressSanitizer and UBSan, compiled by clang.
# Usage: build.sh CMAKE SOURCE_DIR BUILD_DIR CLANG_CXX
set -euo pipefail
cmake=$1 source=$2 dir=$3 cxx=$4
# libstdc++ 12 offers std::expected only to compilers that announce C++20 concepts in full;
# clang 16 implements what <expected> needs without announcing it.
flags="-O1 -g -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"
flags+=" -fno-omit-frame-pointer -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined"
log="$dir.log"
if ! { "$cmake" -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$cxx" \
         -DCMAKE_CXX_FLAGS="$flags" -DTAVRIN_LIBFUZZER=ON && "$cmake" --build "$dir" --target fuzz_drivers; } >"$log" 2>&1; then
  tail -60 "$log"
  exit 1
fi
echo "built with $cxx"
