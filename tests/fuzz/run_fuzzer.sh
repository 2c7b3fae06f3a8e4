#!/usr/bin/env bash
# Fuzzes one driver of the libFuzzer build (tests/fuzz/build.sh) from its corpus, then replays
# what the fuzzer kept: a crash counts only when its input crashes again, a hang only when its
# input still hangs with a generous limit, so a loaded machine cannot turn a slow input red.
#
# run_fuzzer.sh --runs N --seed S DRIVER CORPUS OUT
#     the test suite's run: a fixed seed and a fixed number of executions, so the same commit
#     fuzzes the same inputs on every run; stops at the first finding.
# run_fuzzer.sh --minutes M DRIVER CORPUS OUT
#     an open-ended campaign (scripts/fuzz): a fresh seed, M minutes, and it goes on after a
#     finding, so that one run collects all it can.
#
# New inputs are kept in OUT/corpus and findings in OUT (crash-*, timeout-*, oom-*); the
# committed corpus is only read. Exit code 0 when no finding replays.
set -euo pipefail

runs="" seed="" minutes=""
while [[ $# -gt 3 && $1 == --* ]]; do
  case $1 in
    --runs) runs=$2 ;;
    --seed) seed=$2 ;;
    --minutes) minutes=$2 ;;
    *) echo "run_fuzzer.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
if [[ $# -ne 3 || (-z $minutes && (-z $runs || -z $seed)) ]]; then
  echo "usage: run_fuzzer.sh (--runs N --seed S | --minutes M) DRIVER CORPUS OUT" >&2
  exit 2
fi
driver=$1 corpus=$2 out=$3
name=$(basename "$driver")

# Per input: what the fuzzer calls a hang, and the much longer limit its replay gets. A driver
# takes well under a millisecond per input; only a pathological one gets near either.
HANG_SECONDS=20
REPLAY_HANG_SECONDS=120
# detect_leaks=0: the sanitizer build's unit tests look for leaks; here a leak would stop the
# run at an input that only leaks.
export ASAN_OPTIONS=abort_on_error=1:symbolize=1:detect_leaks=0:allocator_may_return_null=0
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
COMMON=(-timeout=$HANG_SECONDS -rss_limit_mb=2048 -malloc_limit_mb=2048 -detect_leaks=0 -print_final_stats=1)

rm -rf "$out"
mkdir -p "$out/corpus"
# The seeds in a fixed order: libFuzzer sorts them only by size, so a folder's listing order,
# which differs between file systems, would change which inputs come first.
find "$corpus" -type f | LC_ALL=C sort | paste -sd, >"$out/seeds.txt"

if [[ -n $minutes ]]; then
  # -fork: the campaign goes on after a crash, a hang or an exhausted memory limit, in a
  # fresh child process, and keeps every such input.
  "$driver" "${COMMON[@]}" -seed=0 -max_total_time=$((minutes * 60)) -fork=1 -ignore_crashes=1 \
    -ignore_timeouts=1 -ignore_ooms=1 -artifact_prefix="$out/" -seed_inputs=@"$out/seeds.txt" \
    "$out/corpus" >"$out/fuzzer.log" 2>&1 || true
else
  "$driver" "${COMMON[@]}" -seed="$seed" -runs="$runs" -artifact_prefix="$out/" \
    -seed_inputs=@"$out/seeds.txt" "$out/corpus" >"$out/fuzzer.log" 2>&1 || true
fi

# The fuzzer's own summary: its seed and how many inputs it ran.
sed -n 's/^INFO: Seed: \([0-9]*\).*/seed \1/p' "$out/fuzzer.log" | head -1
grep -h '^stat::number_of_executed_units\|^stat::new_units_added' "$out/fuzzer.log" | tail -2 || true
grep -hE '^#[0-9]+' "$out/fuzzer.log" | tail -1 | cut -c1-120 || true

# Replays one kept input; prints its kind when it breaks the driver again.
replay() {
  local file=$1 kind
  case $(basename "$file") in
    crash-*) kind=crash ;;
    timeout-*) kind=hang ;;
    oom-*) kind="out of memory" ;;
    *) kind=finding ;;
  esac
  if "$driver" -timeout=$REPLAY_HANG_SECONDS -rss_limit_mb=2048 -malloc_limit_mb=2048 -detect_leaks=0 \
      "$file" >"$file.replay.log" 2>&1; then
    echo "$name: $(basename "$file") did not break the driver again (a $kind under load only): not counted"
    return 1
  fi
  echo "$kind"
}

failed=0
shopt -s nullglob
for file in "$out"/crash-* "$out"/timeout-* "$out"/oom-*; do
  [[ $file == *.replay.log ]] && continue
  if kind=$(replay "$file"); then
    failed=1
    echo "$name: $kind on input $file"
    grep -m3 -h 'ERROR: \|SUMMARY: \|property broken\|runtime error' "$file.replay.log" || true
    echo "  replay: $driver $file"
  else
    echo "$kind"
  fi
done

# A fuzzer that ended without running its inputs (it could not start, say) says why.
if ! grep -q '^stat::number_of_executed_units\|^INFO: exiting\|^#[0-9]' "$out/fuzzer.log"; then
  echo "$name: the fuzzer did not run"
  tail -20 "$out/fuzzer.log"
  failed=1
fi
if ((failed)); then
  echo "fix the driver's fault, then add the input to $corpus"
fi
exit $failed
