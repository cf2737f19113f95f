// Plain, line-by-line transcription of the pitch and harmonics extraction,
// kept only as the yardstick for the benchmark and the equality tests: one
// slice after another on one thread, every amplitude computed where it is
// needed.
#pragma once

namespace reference {

// stdDb, recoveryDb: sliceCount columns of bins values (column k at k*bins)
// at sampleRate Hz; resultKind 1 standard, 2 recovery shown.  Writes
// sliceCount values to each of the four outputs.
void ExtractPitch(const double* stdDb, const double* recoveryDb, int sliceCount, int bins,
                  int sampleRate, int resultKind, double* pitchHz, double* level,
                  double* slicePower, double* harmonicPower);

}  // namespace reference
