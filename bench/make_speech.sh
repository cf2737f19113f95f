#!/bin/sh
# Speaks a few English sentences into a 44.1 kHz mono 16-bit WAV file of at
# least ten seconds, the input of analysis_bench.
# Usage: bench/make_speech.sh [OUT.wav]   (default /tmp/larkspan_speech.wav)
set -eu
out=${1:-/tmp/larkspan_speech.wav}
raw=$(mktemp --suffix=.wav)
trap 'rm -f "$raw"' EXIT
espeak-ng -w "$raw" "The quick brown fox jumps over the lazy dog. She sells sea shells by the sea shore, while the wind keeps whistling through the old wooden fence. Larkspan studies spoken recordings one section at a time."
# repeat once so that even a fast voice gives more than ten seconds
sox "$raw" -r 44100 -c 1 -b 16 "$out" repeat 1
soxi -D "$out"
