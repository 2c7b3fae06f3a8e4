#!/usr/bin/env bash
# Fuzzes one driver of the libFuzzer build (tests/fuzz/build.sh) from its corpus, then replays
# what the fuzzer kept: a crash counts only when its input crashes again, a hang only when its
# input still hangs with a generous limit, so a loaded machine cannot turn a slow input red.
#
# run_fuzzer.sh --runs N --seed S DRIVER CORPUS OUT
#     the test suite's run: a fixed seed and a fixed number of executions, so the same commit
#     fuzzes the same inputs on every run; stops at the first finding.
# run_fuzzer.sh --minutes M DRIVER CORPUS OUT
#     an open-ended campaign (scripts/fuzz): fresh seeds for M minutes; it goes on after a
#     finding, so that one campaign collects all it can.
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

# Per input: what a campaign's fuzzer calls a hang, and the much longer limit a replay gets. A
# driver takes well under a millisecond per input; only a pathological one gets near either.
# The suite's run fuzzes with the long limit itself: a slow input on a loaded machine must not
# end it before it has run all its inputs.
HANG_SECONDS=20
REPLAY_HANG_SECONDS=120
# detect_leaks=0: the sanitizer build's unit tests look for leaks; here a leak would stop the
# run at an input that only leaks.
export ASAN_OPTIONS=abort_on_error=1:symbolize=1:detect_leaks=0:allocator_may_return_null=0
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
# -max_len: inputs of up to 4 KiB, whatever the seeds' sizes; a seed of tens of KiB (kept to
# replay a case of scale) would otherwise make every input that large and the run crawl.
COMMON=(-max_len=4096 -rss_limit_mb=2048 -malloc_limit_mb=2048 -detect_leaks=0 -print_final_stats=1)

rm -rf "$out"
mkdir -p "$out/corpus"
# The seeds in a fixed order: libFuzzer sorts them only by size, so a folder's listing order,
# which differs between file systems, would change which inputs come first.
find "$corpus" -type f | LC_ALL=C sort | paste -sd, >"$out/seeds.txt"

if [[ -n $minutes ]]; then
  # The fuzzer stops at a finding; the campaign starts it again with a fresh seed, from all it
  # has found so far, until the time is up. A finding it has kept already means the fuzzer is
  # stuck on it (a seed input that crashes, say): the campaign ends there.
  deadline=$((SECONDS + minutes * 60))
  while ((SECONDS < deadline)); do
    before=$(ls "$out" | grep -c '^\(crash\|timeout\|oom\)-' || true)
    "$driver" "${COMMON[@]}" -timeout=$HANG_SECONDS -seed=0 -max_total_time=$((deadline - SECONDS)) -artifact_prefix="$out/" \
      -seed_inputs=@"$out/seeds.txt" "$out/corpus" >>"$out/fuzzer.log" 2>&1 && break
    after=$(ls "$out" | grep -c '^\(crash\|timeout\|oom\)-' || true)
    ((after > before)) || break
  done
else
  "$driver" "${COMMON[@]}" -timeout=$REPLAY_HANG_SECONDS -seed="$seed" -runs="$runs" -artifact_prefix="$out/" \
    -seed_inputs=@"$out/seeds.txt" "$out/corpus" >"$out/fuzzer.log" 2>&1 || true
fi

# The fuzzer's own summary: its seeds and how many inputs it ran.
echo "seed $(sed -n 's/^INFO: Seed: \([0-9]*\).*/\1/p' "$out/fuzzer.log" | paste -sd' ')"
awk '/^stat::number_of_executed_units:/ { runs += $2 } /^stat::new_units_added:/ { added += $2 }
     END { printf "%d inputs run, %d new inputs kept\n", runs, added }' "$out/fuzzer.log"

# Each kept input is replayed alone, with the long limit; only one that breaks the driver
# again counts.
failed=0
shopt -s nullglob
for file in "$out"/crash-* "$out"/timeout-* "$out"/oom-*; do
  [[ $file == *.replay.log ]] && continue
  case $(basename "$file") in
    crash-*) kind=crash ;;
    timeout-*) kind=hang ;;
    *) kind="out of memory" ;;
  esac
  if "$driver" -timeout=$REPLAY_HANG_SECONDS -rss_limit_mb=2048 -malloc_limit_mb=2048 -detect_leaks=0 \
      "$file" >"$file.replay.log" 2>&1; then
    echo "$name: $(basename "$file") (a $kind) did not break the driver again: not counted"
    continue
  fi
  failed=1
  echo "$name: $kind on input $file"
  grep -m3 -h 'ERROR: \|SUMMARY: \|property broken\|runtime error' "$file.replay.log" || true
  echo "  replay: $driver $file"
done

# A fuzzer that ended without running its inputs (it could not start, say) says why.
if ! grep -q '^stat::number_of_executed_units' "$out/fuzzer.log"; then
  echo "$name: the fuzzer did not run"
  tail -20 "$out/fuzzer.log"
  failed=1
fi
if ((failed)); then
  echo "fix the driver's fault, then add the input to $corpus"
fi
exit $failed
