#!/usr/bin/env bash
# Fuzzes one driver with AFL++ for a bounded time, starting from its corpus, and fails when
# the fuzzer kept an input that crashed or hung the driver (copied to the output folder).
# Usage: run_fuzzer.sh DRIVER CORPUS OUTPUT SECONDS
set -euo pipefail
driver=$1 corpus=$2 out=$3 seconds=$4
rm -rf "$out"
mkdir -p "$out"
export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1 AFL_NO_UI=1
export AFL_SKIP_BIN_CHECK=0 AFL_QUIET=1
# A driver gets a second per input: several times what the slowest one needs under ASan.
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1
if ! afl-fuzz -V "$seconds" -t 1000 -m none -i "$corpus" -o "$out" -- "$driver" >"$out/fuzzer.log" 2>&1; then
  tail -20 "$out/fuzzer.log"
  exit 1
fi
found=$(find "$out"/*/crashes "$out"/*/hangs -type f ! -name README.txt 2>/dev/null || true)
if [ -n "$found" ]; then
  echo "inputs that break $(basename "$driver") (replay one with: $driver FILE):"
  echo "$found"
  exit 1
fi
grep -h "execs_done\|corpus_count" "$out"/*/fuzzer_stats 2>/dev/null | tr -s ' ' || true
