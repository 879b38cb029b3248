#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each one for a while, starting from its seed corpus in fuzz/corpus/<target>/. Inputs the
# fuzzer finds go to build-fuzz/corpus/<target>/ (the seeds in the repository stay as they are);
# an input that breaks a target is kept as build-fuzz/crashes/<target>-crash-* and fails the run.
#
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]     (default 20 s, every target)
# Targets: ini_read ini_write datagram proc_text
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ini_read ini_write datagram proc_text log_report)
jobs=${SENTOR_JOBS:-$(nproc)}
dir=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DSENTOR_BUILD_FUZZERS=ON \
  -DSENTOR_BUILD_TESTS=OFF -DSENTOR_BUILD_QT=OFF -DSENTOR_SANITIZE=address \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$dir" -j"$jobs" --target "${targets[@]/#/fuzz_}"

# A datagram target must see inputs beyond the 4096-byte limit.
declare -A maxLen=([ini_read]=4096 [ini_write]=4096 [datagram]=4200 [proc_text]=1024 [log_report]=8192)
status=0
for t in "${targets[@]}"; do
  work="$dir/corpus/$t"
  mkdir -p "$work" "$dir/crashes"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  out="$dir/$t.log"
  if ASAN_OPTIONS=detect_leaks=1 "$dir/fuzz/fuzz_$t" "$work" "fuzz/corpus/$t" "${dict[@]}" \
       -max_total_time="$seconds" -max_len="${maxLen[$t]}" -print_final_stats=1 \
       -artifact_prefix="$dir/crashes/$t-" >"$out" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$out" | tail -n1 || true)
  corpus=$(find "$work" -type f | wc -l)
  echo "fuzz $t: $result, ${runs:-?} runs in ${seconds} s (${rate:-?}/s), ${cov:-no coverage line}, corpus $corpus"
  if [ "$result" = FAILED ]; then
    grep -A30 -m1 -E '==[0-9]+==|runtime error|deadly signal' "$out" || tail -n 40 "$out"
  fi
done
exit "$status"
