#!/usr/bin/env bash
# Runs the GUI tests of the computation run, the pitch overlay, stretched and
# repeated playback and the memo tour (worker and tour threads beside the GUI
# thread and SDL's audio thread) under ThreadSanitizer.  The toolkit's
# libraries are not instrumented, so accesses made inside them are ignored
# (ignore_noninstrumented_modules); every access of our own code is checked.
# LARKSPAN_BUILD_JOBS limits the build's parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARKSPAN_TSAN=ON -DLARKSPAN_BUILD_TESTS=ON -DLARKSPAN_BUILD_BENCH=OFF
cmake --build build/tsan -j"${LARKSPAN_BUILD_JOBS:-$(nproc)}" --target gui_tests
SDL_AUDIODRIVER=dummy TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1" \
  xvfb-run -a -s "-screen 0 1600x1200x24" ./build/tsan/tests/gui_tests --gtest_filter='ComputationRun*:PitchOnPicture*:SpeedWindow*:Cases/StretchedPlay*:Cases/RepeatedPlay*:MemoTour*:Cases/MemoTour*'
