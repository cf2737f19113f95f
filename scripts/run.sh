#!/usr/bin/env bash
# Installs what is missing, builds Larkspan in Release and starts it on the
# bundled sample recording.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=Release -DLARKSPAN_BUILD_TESTS=OFF -DLARKSPAN_BUILD_BENCH=OFF
cmake --build build/app -j"$(nproc)"
exec ./build/app/larkspan "$PWD/samples/talk.wav"
