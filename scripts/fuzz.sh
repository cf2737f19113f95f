#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build/fuzz and runs each one for a short
# time, starting from its committed seeds, several harnesses at once.
#
#   bash scripts/fuzz.sh                 every harness, FUZZ_TIME seconds each
#   bash scripts/fuzz.sh wav_reader ...  only the harnesses named
#
# FUZZ_TIME (seconds per harness, default 20) and FUZZ_JOBS (harnesses at
# once, default the number of processors) change the run.  A crash, a leak,
# an input that runs longer than 10 s, allocates more than 128 MB at once or
# grows the process beyond 512 MB fails the run; the input that did it is
# printed to the log (base64 and hex), because a CI machine keeps nothing
# else.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

fuzz_time="${FUZZ_TIME:-20}"
fuzz_jobs="${FUZZ_JOBS:-$(nproc)}"
# Absolute paths: a harness may work in a folder of its own.
build="$PWD/build/fuzz"
run_dir="$build/run"

cmake -S . -B "$build" -DLARKSPAN_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug -DLARKSPAN_SANITIZE=OFF \
  -DLARKSPAN_BUILD_TESTS=OFF -DLARKSPAN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_harnesses -j"$fuzz_jobs"

if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for src in tests/fuzz/fuzz_*.cpp; do
    n="$(basename "$src" .cpp)"
    names+=("${n#fuzz_}")
  done
fi

rm -rf "$run_dir"
mkdir -p "$run_dir"
symbolizer="$(command -v llvm-symbolizer || true)"
export ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=64${symbolizer:+:external_symbolizer_path=$symbolizer}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_AUDIODRIVER=dummy

# Runs one harness; its output goes to $run_dir/<name>.log.
run_one() {
  local name="$1"
  local bin="$build/tests/fuzz/fuzz_$name"
  local work="$run_dir/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  local seeds="$PWD/tests/fuzz/corpus/$name"
  local dict=()
  [ -f "tests/fuzz/fuzz_$name.dict" ] && dict=("-dict=$PWD/tests/fuzz/fuzz_$name.dict")
  local seed_dirs=()
  [ -d "$seeds" ] && seed_dirs=("$seeds")
  if [ ! -x "$bin" ]; then
    echo "no harness fuzz_$name" >"$run_dir/$name.log"
    return 1
  fi
  "$bin" -max_total_time="$fuzz_time" -timeout=10 -rss_limit_mb=512 -malloc_limit_mb=128 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${dict[@]}" \
    "$work/corpus" "${seed_dirs[@]}" >"$run_dir/$name.log" 2>&1
}
export -f run_one
export build run_dir fuzz_time

status=0
printf '%s\n' "${names[@]}" | xargs -P "$fuzz_jobs" -I{} bash -c 'run_one "$1" || touch "$run_dir/$1.failed"' _ {} || true

for name in "${names[@]}"; do
  log="$run_dir/$name.log"
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)"
  if [ ! -e "$run_dir/$name.failed" ]; then
    echo "fuzz_$name: ok ${done_line:-(no statistics)}"
    continue
  fi
  status=1
  echo "fuzz_$name: FAILED"
  echo "----- last lines of its log"
  tail -n 60 "$log"
  for input in "$run_dir/$name/artifacts/"*; do
    [ -f "$input" ] || continue
    echo "----- reproducer $(basename "$input") ($(stat -c %s "$input") bytes)"
    echo "base64 (decode with: base64 -d > input; then build/fuzz/tests/fuzz/fuzz_$name input):"
    base64 -w 0 "$input"
    echo
    echo "hex:"
    od -An -tx1 -v "$input" | tr -s ' \n' ' '
    echo
  done
done
exit $status
