#!/usr/bin/env bash
# Installs what is missing, builds Larkspan twice (Release, and Debug with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs the whole suite,
# unit tests and GUI tests, through ctest under a virtual display; then runs
# every fuzz harness briefly (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DLARKSPAN_SANITIZE=OFF -DLARKSPAN_BUILD_TESTS=ON -DLARKSPAN_BUILD_BENCH=ON
cmake --build build/release -j"$jobs"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DLARKSPAN_SANITIZE=ON -DLARKSPAN_BUILD_TESTS=ON -DLARKSPAN_BUILD_BENCH=OFF
cmake --build build/asan -j"$jobs"

# No sound device in CI: SDL's dummy driver stands in.  GTK's own leaks are
# not ours, so leak detection is off for the GUI tests (set in their ctest
# environment); the unit tests keep it.
export SDL_AUDIODRIVER=dummy
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite() {
  xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir "$1" --output-on-failure -j"$jobs" --timeout 600
}
status=0
run_suite build/release || status=1
run_suite build/asan || status=1
bash scripts/fuzz.sh || status=1
exit $status
